// The viewer's and the sharer's decoders over arbitrary bytes from the session-sharing server: every downstream
// message, every block record of a scrollback and every compressed PTY output must fail cleanly
// (no crash, no unbounded recursion or allocation), and what reads must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/protocol/sharer_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace protocol = kivo::terminal::shared_session::protocol;
  switch (data[0] % 5) {
    case 0: (void)protocol::decode_viewer_downstream(text); break;
    case 1: {
      auto block = protocol::read_serialized_block(text);
      if (block) {
        auto again = protocol::read_serialized_block(protocol::write_serialized_block(*block));
        if (!again || again->id != block->id || again->stylized_output != block->stylized_output) std::abort();
      }
      break;
    }
    case 2: {
      auto event = protocol::read_text(text, protocol::read_ordered_terminal_event);
      if (event) {
        std::string out;
        protocol::write(out, *event);
        auto again = protocol::read_text(out, protocol::read_ordered_terminal_event);
        if (!again || !(*again == *event)) std::abort();
      }
      break;
    }
    case 3: (void)protocol::decode_sharer_downstream(text); break;
    default: (void)kivo::terminal::shared_session::platform::expand_pty_bytes(text); break;
  }
  return 0;
}
