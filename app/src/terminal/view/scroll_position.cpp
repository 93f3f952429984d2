#include "terminal/view/scroll_position.h"

#include <cmath>

#include <fmt/format.h>

#include "log.h"

namespace kivo::terminal::view {

namespace {

auto logger() { return log::get("kivo::terminal::block_list_viewport"); }

constexpr Lines tolerance = 0.01;

// A value that is not a number loses: the clamp keeps the lower bound.
Lines clamp_lines(Lines value, Lines low, Lines high) {
  if (std::isnan(value) || value < low) return low;
  return value > high ? high : value;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

ScrollPosition pinned_at(Lines top, const ScrollGeometry& geometry) {
  const Lines clamped = clamp_lines(top, 0, geometry.max_scroll_top());
  if (clamped >= geometry.max_scroll_top() - tolerance) return scroll_position::FollowsBottomOfMostRecentBlock{};
  return scroll_position::FixedAtPosition{ScrollTop{clamped}};
}

std::string lines_text(Lines lines) { return fmt::format("Lines({})", lines); }

}  // namespace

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
                          return std::visit(
                              Overloaded{[&](ScrollTop top) { return clamp_lines(top.lines, 0, bottom); },
                                         [&](ScrollBottom from_bottom) {
                                           return clamp_lines(bottom - from_bottom.lines, 0, bottom);
                                         }},
                              fixed.scroll_lines);
                        },
                    },
                    position);
}

ScrollPosition apply_update(const ScrollPosition& position, const ScrollPositionUpdate& update,
                            const ScrollGeometry& geometry) {
  using namespace scroll_update;
  const Lines top = scroll_top(position, geometry);
  const ScrollPosition next = std::visit(
      Overloaded{
          [&](const AfterScrollEvent& e) { return pinned_at(top - e.scroll_delta, geometry); },
          [&](const AfterPageUp&) { return pinned_at(top - geometry.viewport_lines, geometry); },
          [&](const AfterPageDown&) { return pinned_at(top + geometry.viewport_lines, geometry); },
          [&](const AfterHome&) { return pinned_at(0, geometry); },
          // A pinned viewport stays where it was, as far as the new geometry allows.
          [&](const AfterResize&) {
            return std::holds_alternative<scroll_position::FixedAtPosition>(position) ? pinned_at(top, geometry)
                                                                                      : position;
          },
          [&](const AfterClear&) { return ScrollPosition{scroll_position::FollowsBottomOfMostRecentBlock{}}; },
          // Input and new commands bring the newest output back into view.
          [&](const auto&) { return ScrollPosition{scroll_position::FollowsBottomOfMostRecentBlock{}}; },
      },
      update);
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
                   const std::string lines = std::visit(
                       Overloaded{[](ScrollTop t) { return "ScrollTop(" + lines_text(t.lines) + ")"; },
                                  [](ScrollBottom b) { return "ScrollBottom(" + lines_text(b.lines) + ")"; }},
                       fixed.scroll_lines);
                   return "FixedAtPosition { scroll_lines: " + lines + " }";
                 }},
      position);
}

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
