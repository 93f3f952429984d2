// The block selection over block lists built from arbitrary shell output: pointer selections at
// any row and column (inside blocks, in paddings, past the end), then resolving, text, cell
// ranges and keyboard extension, in either list order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "grid_invariants.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"

namespace {

using namespace kivo::terminal::model;
namespace sel = blocks::selection;

// Turns one fuzz input into a finished block list and then into a run of pointer selections over
// it. Input hands out the bytes in order, so the order of reads is the input format: a shape byte,
// a length byte and output for each command, then six bytes for each selection. NoPreferences
// reports no stored value for any name and accepts writes without keeping them, so word selection
// cannot vary with settings left on the machine. Only the list's invariants are checked
// explicitly; the selection results are dropped.
class NoPreferences final : public kivo_core::user_preferences::UserPreferences {
 public:
  std::expected<void, std::error_code> write_value(std::string_view, std::string_view) override { return {}; }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view) override {
    return std::optional<std::string>{};
  }
  std::expected<void, std::error_code> remove_value(std::string_view) override { return {}; }
};

// A cursor over the fuzz bytes that never reads past the end: an exhausted input yields 0 from
// byte(), and bytes() shortens its request, so asking for 200 with 50 left gives 50. The views
// point into the fuzzer's buffer and own nothing.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string_view bytes(std::size_t n) {
    n = std::min(n, size);
    std::string_view out(reinterpret_cast<const char*>(data), n);
    data += n;
    size -= n;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const std::uint8_t shape = in.byte();
  block::BlockOptions options;
  options.size = {6, 12, 8, 16};
  options.max_scroll_limit = 20;
  options.paddings = {0.5f, 0.25f, 1, 0.75f};
  options.honor_ps1 = (shape & 1) != 0;
  blocks::BlockList list(options, block::BlockEvents{{}, [](TerminalEvent) {}, [] { return true; }, [](auto, auto) {}});
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
  list.command_finished({0, "bootstrap"});
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.command_finished({0, "first"});
  // Bit 0 of shape is already spent on honor_ps1, so the bits above it choose 1 to 4 commands:
  // shape 7 gives 1 + 3 % 4 = 4.
  const int commands = 1 + (shape >> 1) % 4;
  for (int i = 0; i < commands; ++i) {
    ansi::PrecmdValue precmd;
    precmd.pwd = "/";
    list.precmd(precmd);
    processor.advance(list, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
    list.cache_prompt_and_start_active_block();
    processor.advance(list, "cmd\r\n", replies);
    list.preexec({"cmd"});
    processor.advance(list, in.bytes(in.byte()), replies);
    list.command_finished({0, "b-" + std::to_string(i)});
  }
  check_grid_invariants(list);

  NoPreferences preferences;
  const kivo_core::semantic_selection::SemanticSelection words(preferences);
  const double height = list.heights().tree().summary().height;
  // Spreads a byte from two units above the list to two below it, so misses are tried as well:
  // with height 10, 0 gives -2 and 255 gives 12.
  const auto row = [&](std::uint8_t b) { return (height + 4) * b / 255.0 - 2; };
  while (in.size >= 6) {
    const std::uint8_t op = in.byte();
    const double from = row(in.byte());
    const double to = row(in.byte());
    const std::uint64_t from_col = in.byte() % 16;
    const std::uint64_t to_col = in.byte() % 16;
    const std::uint8_t flags = in.byte();
    const bool inverted = (flags & 1) != 0;
    const auto side = [](bool right) { return right ? sel::Side::Right : sel::Side::Left; };
    // Flags 0x0D means inverted, selection type 2, start side Right and end side Left.
    sel::start_selection(list, from, from_col, static_cast<sel::SelectionType>((flags >> 1) % 4), side(flags & 8));
    // The end is set independently of the start, so it may lie above or left of it.
    list.selection()->end = {{to, to_col}, side(flags & 16)};
    switch (op % 8) {
      case 0: (void)sel::selected_text(list, inverted, words, {}); break;
      case 1: (void)sel::selected_cell_ranges(list, inverted, words); break;
      case 2: (void)sel::selection_bounds(list, inverted, words); break;
      // Falls through so that extension also runs on a snapped selection.
      case 3: sel::snap_selection(list, inverted, words); [[fallthrough]];
      case 4: (void)sel::extend_selection_left(list, inverted, words); break;
      case 5: (void)sel::extend_selection_right(list, inverted, words); break;
      case 6: (void)sel::extend_selection_up(list, inverted, words); break;
      default: (void)sel::extend_selection_down(list, inverted, words); break;
    }
    // The operation may have changed the selection, so its text is resolved again if one is left.
    if (list.selection()) (void)sel::selected_text(list, inverted, words, {});
  }
  return 0;
}
