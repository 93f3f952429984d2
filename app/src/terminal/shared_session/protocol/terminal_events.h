// The sharer's terminal as one ordered stream of numbered events, the prompt it shows, and the
// selections participants make in the shared terminal.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "terminal/shared_session/protocol/read_helpers.h"
#include "terminal/shared_session/protocol_values.h"

namespace kivo::terminal::shared_session::protocol {

// Row and column counts are 64-bit because they are read with read_u64. No upper limit is applied
// here, so check the range before narrowing them.
struct WindowSize {
  std::uint64_t num_rows = 0;
  std::uint64_t num_cols = 0;
  bool operator==(const WindowSize&) const = default;
};

namespace event_type {
// Output of the sharer's PTY: its length (u32 little-endian) then one LZ4 block.
struct PtyBytesRead {
  // Arbitrary bytes, not text. The JSON code carries them as they are and neither unpacks them nor
  // checks the length prefix.
  std::string bytes;
  bool operator==(const PtyBytesRead&) const = default;
};
struct CommandExecutionStarted {
  std::string participant_id;
  bool operator==(const CommandExecutionStarted&) const = default;
};
struct CommandExecutionFinished {
  std::string next_block_id;
  bool operator==(const CommandExecutionFinished&) const = default;
};
struct Resize {
  WindowSize window_size;
  bool operator==(const Resize&) const = default;
};
}  // namespace event_type
using OrderedTerminalEventType = std::variant<event_type::PtyBytesRead, event_type::CommandExecutionStarted,
                                              event_type::CommandExecutionFinished, event_type::Resize>;

// The number sits beside the tagged event in the JSON, not inside it, so it can be read whatever
// the event's kind.
struct OrderedTerminalEvent {
  std::uint64_t event_no = 0;
  // A default event holds an empty PtyBytesRead, the first alternative. The reader never returns
  // that placeholder as a result, since event_type is a required key.
  OrderedTerminalEventType event_type;
  bool operator==(const OrderedTerminalEvent&) const = default;
};

struct ActivePromptUpdate {
  ActivePrompt active_prompt;
  // Sent and read as given; the reader does not compare it with any event seen earlier.
  std::uint64_t last_event_no = 0;
  bool operator==(const ActivePromptUpdate&) const = default;
};

// ---- Terminal selections ----

struct Point {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  bool operator==(const Point&) const = default;
};
// The values double as indexes into the name table in the source file, so add or move an
// enumerator in both places.
enum class GridType : std::uint8_t { Prompt, Rprompt, Command, Output, PromptAndCommand };
// A position within one grid of one block: point alone does not say which block or grid its row
// and column belong to.
struct BlockPoint {
  std::string block_id;
  GridType grid_type = GridType::Output;
  Point point;
  bool operator==(const BlockPoint&) const = default;
};
namespace selection {
// First in Selection, so a default-constructed Selection means nothing is selected.
struct None {
  bool operator==(const None&) const = default;
};
struct Blocks {
  std::vector<std::string> block_ids;
  bool operator==(const Blocks&) const = default;
};
struct BlockText {
  BlockPoint start;
  BlockPoint end;
  // The direction is kept as a flag of its own. Neither write nor read_selection swaps or compares
  // the ends, so start and end keep the order the sender gave them.
  bool is_reversed = false;
  bool operator==(const BlockText&) const = default;
};
struct AltScreenText {
  Point start;
  Point end;
  bool is_reversed = false;
  bool operator==(const AltScreenText&) const = default;
};
}  // namespace selection
using Selection = std::variant<selection::None, selection::Blocks, selection::BlockText, selection::AltScreenText>;

// The write overloads append and leave earlier content of out in place, which lets a caller nest
// them in a larger object.
void write(std::string& out, const WindowSize& size);
void write(std::string& out, const OrderedTerminalEvent& event);
void write(std::string& out, const ActivePrompt& prompt);
void write(std::string& out, const ActivePromptUpdate& update);
void write(std::string& out, const Point& point);
void write(std::string& out, const BlockPoint& point);
void write(std::string& out, const Selection& selection);
void write(std::string& out, Role role);

// Each reader returns either a whole value or an error; a partly filled value is dropped.
JsonResult<WindowSize> read_window_size(JsonReader& reader);
JsonResult<OrderedTerminalEvent> read_ordered_terminal_event(JsonReader& reader);
JsonResult<ActivePromptUpdate> read_active_prompt_update(JsonReader& reader);
JsonResult<Point> read_point(JsonReader& reader);
JsonResult<BlockPoint> read_block_point(JsonReader& reader);
JsonResult<Selection> read_selection(JsonReader& reader);

}  // namespace kivo::terminal::shared_session::protocol
