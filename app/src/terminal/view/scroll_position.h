// Where the block list's viewport sits and how it moves. The position either follows the bottom
// of the newest block (new output scrolls into view) or is pinned at an offset, which new output
// does not move. Positions and heights are in lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kivo::terminal::view {

using Lines = double;

struct ScrollTop {
  Lines lines = 0;
  bool operator==(const ScrollTop&) const = default;
};
struct ScrollBottom {
  Lines lines = 0;
  bool operator==(const ScrollBottom&) const = default;
};
using ScrollLines = std::variant<ScrollTop, ScrollBottom>;

namespace scroll_position {
struct FollowsBottomOfMostRecentBlock {
  bool operator==(const FollowsBottomOfMostRecentBlock&) const = default;
};
struct FixedAtPosition {
  ScrollLines scroll_lines;
  bool operator==(const FixedAtPosition&) const = default;
};
// Pinned inside the newest command while it runs: its grid drops its earliest output lines at
// the scrollback limit, so the lines under the pin move up by what was dropped since, and the
// top follows them (never above the block's top).
struct FixedWithinLongRunningBlock {
  ScrollLines scroll_lines;
  std::uint64_t num_output_lines_truncated = 0;
  bool operator==(const FixedWithinLongRunningBlock&) const = default;
};
}  // namespace scroll_position
using ScrollPosition = std::variant<scroll_position::FollowsBottomOfMostRecentBlock, scroll_position::FixedAtPosition,
                                    scroll_position::FixedWithinLongRunningBlock>;

namespace scroll_update {
struct AfterCommandExecutionStarted {};
struct AfterKeydownOnTerminal {};
struct AfterTypedCharacters {};
struct AfterWriteUserBytesToPty {};
// Positive deltas scroll towards the start of the list.
struct AfterScrollEvent {
  Lines scroll_delta = 0;
};
struct AfterResize {};
struct AfterClear {};
struct AfterPageUp {};
struct AfterPageDown {};
struct AfterHome {};
struct AfterEnd {};
}  // namespace scroll_update
using ScrollPositionUpdate =
    std::variant<scroll_update::AfterCommandExecutionStarted, scroll_update::AfterKeydownOnTerminal,
                 scroll_update::AfterTypedCharacters, scroll_update::AfterWriteUserBytesToPty,
                 scroll_update::AfterScrollEvent, scroll_update::AfterResize, scroll_update::AfterClear,
                 scroll_update::AfterPageUp, scroll_update::AfterPageDown, scroll_update::AfterHome,
                 scroll_update::AfterEnd>;

// The newest block whose command ran or runs (not the prompt waiting for the next one).
struct NewestCommand {
  Lines top = 0;
  Lines bottom = 0;
  // Output lines its grid dropped at the scrollback limit.
  std::uint64_t output_lines_truncated = 0;
  // Still waiting or running, for at least 50 ms.
  bool long_running = false;
  bool operator==(const NewestCommand&) const = default;
};

// The list's height and the viewport's, as the last layout found them.
struct ScrollGeometry {
  Lines total_lines = 0;
  Lines viewport_lines = 0;
  std::optional<NewestCommand> newest_command = std::nullopt;
  Lines max_scroll_top() const;
};

// The offset of the viewport's top from the top of the list, within [0, max_scroll_top].
Lines scroll_top(const ScrollPosition& position, const ScrollGeometry& geometry);

// Whether the edge of a block at line `p` is on screen for a viewport whose top is `top` and
// that is `lines` high, with 0.01 lines of slack. The viewport is half open: a block that starts
// where the viewport ends, or ends where it starts, shows none of its lines.
enum class BlockEdge : std::uint8_t { Top, Bottom };
bool edge_visible(Lines p, BlockEdge edge, Lines top, Lines lines);

// The position after `update`; a change is logged at debug level.
ScrollPosition apply_update(const ScrollPosition& position, const ScrollPositionUpdate& update,
                            const ScrollGeometry& geometry);

// The debug text forms of the log line.
std::string debug_string(const ScrollPosition& position);
std::string debug_string(const ScrollPositionUpdate& update);

}  // namespace kivo::terminal::view
