/*
 * Resolves a stored scroll position to the line at the top of the viewport, and works out the next
 * position after an update. apply_update first resolves the old position with scroll_top, moves
 * that line if the update asks for it, and turns the result back into a position. A line at the
 * bottom becomes a position that follows new output, while one further up stays pinned. The
 * geometry is passed in on each call and no scroll state is kept here, so the caller has to store
 * the returned position.
 */
#include "terminal/view/scroll_position.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "log.h"

namespace kivo::terminal::view {

namespace {

auto logger() { return log::get("kivo::terminal::block_list_viewport"); }

// Line values can be fractional, so positions within a hundredth of a line count as equal.
constexpr Lines tolerance = 0.01;

// A value that is not a number loses: the clamp keeps the lower bound.
Lines clamp_lines(Lines value, Lines low, Lines high) {
  if (std::isnan(value) || value < low) return low;
  return value > high ? high : value;
}

// Joins several lambdas into one visitor for std::visit. A lambda for an exact type is preferred
// over a generic one, which lets apply_update end with a catch-all.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

std::string lines_text(Lines lines) { return fmt::format("Lines({})", lines); }

// Clamps the line to the scrollable range and chooses between following and pinning. With 100
// lines in total and a viewport of 30 the largest top is 70: 69.995 follows the bottom, 50 is
// pinned. When the content fits the viewport the largest top is 0, so any request follows the
// bottom.
ScrollPosition pinned_at(Lines top, const ScrollGeometry& geometry) {
  const Lines clamped = clamp_lines(top, 0, geometry.max_scroll_top());
  if (clamped >= geometry.max_scroll_top() - tolerance) return scroll_position::FollowsBottomOfMostRecentBlock{};
  return scroll_position::FixedAtPosition{ScrollTop{clamped}};
}

// A wheel pin that lies wholly inside the running newest command remembers how much of its
// output was dropped so far.
ScrollPosition scrolled_to(Lines top, const ScrollGeometry& geometry) {
  ScrollPosition pinned = pinned_at(top, geometry);
  const auto* fixed = std::get_if<scroll_position::FixedAtPosition>(&pinned);
  const auto& newest = geometry.newest_command;
  if (!fixed || !newest || !newest->long_running) return pinned;
  // std::get can't throw here because pinned_at builds its fixed positions from a ScrollTop.
  const Lines x = std::get<ScrollTop>(fixed->scroll_lines).lines;
  if (x - newest->top >= tolerance && newest->bottom - (x + geometry.viewport_lines) >= tolerance) {
    return scroll_position::FixedWithinLongRunningBlock{fixed->scroll_lines, newest->output_lines_truncated};
  }
  return pinned;
}

Lines fixed_top(const ScrollLines& lines, Lines bottom) {
  return std::visit(Overloaded{[&](ScrollTop top) { return clamp_lines(top.lines, 0, bottom); },
                               [&](ScrollBottom from_bottom) {
                                 return clamp_lines(bottom - from_bottom.lines, 0, bottom);
                               }},
                    lines);
}

std::string scroll_lines_text(const ScrollLines& lines) {
  return std::visit(Overloaded{[](ScrollTop t) { return "ScrollTop(" + lines_text(t.lines) + ")"; },
                               [](ScrollBottom b) { return "ScrollBottom(" + lines_text(b.lines) + ")"; }},
                    lines);
}

}  // namespace

// Content shorter than the viewport gives 0 instead of a negative number, as does a value that is
// not a number, so the clamps always get a usable upper bound.
Lines ScrollGeometry::max_scroll_top() const {
  const Lines room = total_lines - viewport_lines;
  return std::isnan(room) || room < 0 ? 0 : room;
}

bool edge_visible(Lines p, BlockEdge edge, Lines top, Lines lines) {
  constexpr Lines slack = 0.01;
  const Lines bottom = top + lines;
  if (edge == BlockEdge::Top) return p > top - slack && p < bottom - slack;
  return p > top + slack && p < bottom + slack;
}

Lines scroll_top(const ScrollPosition& position, const ScrollGeometry& geometry) {
  const Lines bottom = geometry.max_scroll_top();
  return std::visit(Overloaded{
                        [&](const scroll_position::FollowsBottomOfMostRecentBlock&) { return bottom; },
                        [&](const scroll_position::FixedAtPosition& fixed) {
                          return fixed_top(fixed.scroll_lines, bottom);
                        },
                        [&](const scroll_position::FixedWithinLongRunningBlock& fixed) {
                          const Lines top = fixed_top(fixed.scroll_lines, bottom);
                          const auto& newest = geometry.newest_command;
                          if (!newest) return top;
                          // The counts are unsigned, so a current count below the remembered one
                          // must give 0 rather than wrap around.
                          const std::uint64_t dropped =
                              newest->output_lines_truncated > fixed.num_output_lines_truncated
                                  ? newest->output_lines_truncated - fixed.num_output_lines_truncated
                                  : 0;
                          return clamp_lines(std::max(top - static_cast<Lines>(dropped), newest->top), 0, bottom);
                        },
                    },
                    position);
}

ScrollPosition apply_update(const ScrollPosition& position, const ScrollPositionUpdate& update,
                            const ScrollGeometry& geometry) {
  using namespace scroll_update;
  const Lines top = scroll_top(position, geometry);
  // A positive scroll delta moves towards older output. Only the wheel goes through scrolled_to,
  // so no other update creates a pin within a running command; paging and Home make plain pins or
  // follow the bottom.
  const ScrollPosition next = std::visit(
      Overloaded{
          [&](const AfterScrollEvent& e) { return scrolled_to(top - e.scroll_delta, geometry); },
          [&](const AfterPageUp&) { return pinned_at(top - geometry.viewport_lines, geometry); },
          [&](const AfterPageDown&) { return pinned_at(top + geometry.viewport_lines, geometry); },
          [&](const AfterHome&) { return pinned_at(0, geometry); },
          // A pinned viewport stays where it was, as far as the new geometry allows.
          [&](const AfterResize&) {
            // Only the plain pin is rebuilt. A following position finds the new bottom by itself,
            // and passing a pin within a running command through pinned_at would lose its
            // truncation count.
            return std::holds_alternative<scroll_position::FixedAtPosition>(position) ? pinned_at(top, geometry)
                                                                                      : position;
          },
          [&](const AfterClear&) { return ScrollPosition{scroll_position::FollowsBottomOfMostRecentBlock{}}; },
          // Input and new commands bring the newest output back into view.
          [&](const auto&) { return ScrollPosition{scroll_position::FollowsBottomOfMostRecentBlock{}}; },
      },
      update);
  // Updates that change nothing, such as typing while already at the bottom, are not logged.
  if (next != position) {
    logger()->debug("updating scroll position from {} to {} for update {}", debug_string(position),
                    debug_string(next), debug_string(update));
  }
  return next;
}

std::string debug_string(const ScrollPosition& position) {
  return std::visit(
      Overloaded{[](const scroll_position::FollowsBottomOfMostRecentBlock&) {
                   return std::string("FollowsBottomOfMostRecentBlock");
                 },
                 [](const scroll_position::FixedAtPosition& fixed) {
                   return "FixedAtPosition { scroll_lines: " + scroll_lines_text(fixed.scroll_lines) + " }";
                 },
                 [](const scroll_position::FixedWithinLongRunningBlock& fixed) {
                   return "FixedWithinLongRunningBlock { scroll_lines: " + scroll_lines_text(fixed.scroll_lines) +
                          ", num_output_lines_truncated: " + std::to_string(fixed.num_output_lines_truncated) + " }";
                 }},
      position);
}

// There is no catch-all here, so a new kind of update fails to compile until it is named, whereas
// apply_update would accept it and follow the bottom.
std::string debug_string(const ScrollPositionUpdate& update) {
  using namespace scroll_update;
  return std::visit(Overloaded{
                        [](const AfterCommandExecutionStarted&) { return std::string("AfterCommandExecutionStarted"); },
                        [](const AfterKeydownOnTerminal&) { return std::string("AfterKeydownOnTerminal"); },
                        [](const AfterTypedCharacters&) { return std::string("AfterTypedCharacters"); },
                        [](const AfterWriteUserBytesToPty&) { return std::string("AfterWriteUserBytesToPty"); },
                        [](const AfterScrollEvent& e) {
                          return "AfterScrollEvent { scroll_delta: " + lines_text(e.scroll_delta) + " }";
                        },
                        [](const AfterResize&) { return std::string("AfterResize"); },
                        [](const AfterClear&) { return std::string("AfterClear"); },
                        [](const AfterPageUp&) { return std::string("AfterPageUp"); },
                        [](const AfterPageDown&) { return std::string("AfterPageDown"); },
                        [](const AfterHome&) { return std::string("AfterHome"); },
                        [](const AfterEnd&) { return std::string("AfterEnd"); },
                    },
                    update);
}

}  // namespace kivo::terminal::view
