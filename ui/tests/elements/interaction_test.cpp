// Selection, dragging and resizing, driven by synthetic mouse events.
#include <gtest/gtest.h>

#include "element_harness.h"
#include "elements/draggable.h"
#include "elements/drop_target.h"
#include "elements/empty.h"
#include "elements/rect.h"
#include "elements/flex/flex.h"
#include "elements/selectable_area.h"

namespace kivoui::elements {
namespace {

using testing::Harness;
using testing::mouse_down;
using testing::mouse_dragged;
using testing::mouse_up;

// One line of text at a fixed advance of 10 per character and 20 high (tests only).
class FixedText : public ElementBase, public SelectableElement {
 public:
  explicit FixedText(std::string text) : text_(std::move(text)) {}
  // The constraint is ignored, so "hello world" is 110 wide whatever it is offered, and the x
  // positions in the tests can be worked out by hand.
  Vec2 layout(const SizeConstraint&, LayoutContext&, const AppContext&) override {
    return *(size_ = Vec2{10.0f * static_cast<float>(text_.size()), 20});
  }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext&) override {
    record_origin(ctx.scene, origin);
    // Keeps the last selection seen. A paint without a selection leaves the old value in place.
    if (ctx.current_selection) painted_selection = *ctx.current_selection;
  }
  SelectableElement* as_selectable() override { return this; }

  // An empty range gives nullopt rather than an empty string, so a line the selection does not
  // touch contributes no fragment.
  std::optional<std::vector<SelectedFragment>> selected_text(Vec2 start, Vec2 end, bool) override {
    auto [a, b] = range(start, end);
    if (a >= b) return std::nullopt;
    return std::vector<SelectedFragment>{{*origin_, text_.substr(a, b - a)}};
  }
  // Snaps for word selection only, and only when the point is level with this line. With the line
  // at x 0, a point at x 72 has index 7 in "hello world"; the start walks back to 6 (x 60) and the
  // end walks forward to 11 (x 110).
  std::optional<Vec2> snap_selection_point(Vec2 p, bool is_start, SelectionUnit unit, const WordBoundaryPolicy&) override {
    if (unit != SelectionUnit::word || !contains(p)) return std::nullopt;
    std::size_t i = index(p);
    if (is_start) {
      while (i > 0 && text_[i - 1] != ' ') --i;
    } else {
      while (i < text_.size() && text_[i] != ' ') ++i;
    }
    // The snapped point lies on the line's top edge. range() still counts an end at exactly that y
    // as on the line, so a snapped end does not drop the word.
    return Vec2{origin_->position.x + 10.0f * static_cast<float>(i), origin_->position.y};
  }
  // Reading order: the higher point comes first, and x decides only when both have the same y.
  // Identical points are not_before.
  PointOrder order_points(Vec2 a, Vec2 b) override {
    if (a.y != b.y) return a.y < b.y ? PointOrder::before : PointOrder::not_before;
    return a.x < b.x ? PointOrder::before : PointOrder::not_before;
  }
  std::optional<std::pair<Vec2, Vec2>> smart_select(Vec2, const SmartSelectMatcher&) override { return std::nullopt; }
  // A single line needs at most one rectangle. It uses the same range() as selected_text, so the
  // highlight and the reported text cover the same characters.
  std::vector<Rect> selection_rects(const Selection& s) override {
    auto [a, b] = range(s.start, s.end);
    if (a >= b) return {};
    Vec2 o = origin_->position;
    return {Rect{{o.x + 10.0f * static_cast<float>(a), o.y}, {o.x + 10.0f * static_cast<float>(b), o.y + 20}}};
  }

  std::optional<Selection> painted_selection;

 private:
  // Only y is tested, so a point left or right of the text still belongs to the line. The bottom
  // edge is excluded, which keeps stacked lines from both claiming it.
  bool contains(Vec2 p) const { return p.y >= origin_->position.y && p.y < origin_->position.y + 20; }
  std::size_t index(Vec2 p) const {
    // Rounds to the nearest gap between characters: an x offset of 72 gives 7 and one of 76 gives
    // 8. The clamp has to come before the cast, because converting a negative float to an unsigned
    // type is undefined.
    float i = std::round((p.x - origin_->position.x) / 10.0f);
    return static_cast<std::size_t>(std::clamp(i, 0.0f, static_cast<float>(text_.size())));
  }
  // The characters of this line between two window points in reading order.
  std::pair<std::size_t, std::size_t> range(Vec2 start, Vec2 end) const {
    // A start above the line counts as its first character and an end below it as its last.
    // Dragging from (20, 5) to (60, 45) over lines with tops at 0, 20 and 40 gives 2 to 11, 0 to
    // 11 and 0 to 6. The result may have a >= b when both points are level with the line, which
    // the callers treat as empty.
    float top = origin_->position.y, bottom = top + 20;
    if (end.y < top || start.y >= bottom) return {0, 0};
    std::size_t a = start.y < top ? 0 : index(start);
    std::size_t b = end.y >= bottom ? text_.size() : index(end);
    return {a, b};
  }
  std::string text_;
};

// Three 20-high lines stacked in one selectable area, with every reported text collected in order.
// The callback captures this, so the fixture must stay where it was constructed.
struct SelectionFixture {
  Harness h;
  SelectableAreaState state;
  std::vector<std::optional<std::string>> reported;
  // Borrowed from the mounted tree, so it is good only as long as that tree is.
  FixedText* first = nullptr;
  SelectionFixture() {
    Flex column = Flex::column();
    for (const char* line : {"hello world", "middle line", "third one"}) {
      auto t = std::make_unique<FixedText>(line);
      // Taken before the move, since t is null afterwards.
      if (!first) first = t.get();
      column.child(std::move(t));
    }
    h.mount(SelectableArea(column.finish(), state,
                           [this](std::optional<std::string> text, EventContext&, const AppContext&) {
                             reported.push_back(std::move(text));
                           })
                .allow_rect_selection()
                .finish());
    // FixedText gets its origin from paint and dereferences it when events arrive, so a frame has
    // to run before the first send.
    h.frame(SizeConstraint::loose({400, 400}));
  }
};

TEST(SelectableArea, DragAcrossElementsReportsTheTextInReadingOrder) {
  SelectionFixture f;
  f.h.send(mouse_down({20, 5}));
  EXPECT_TRUE(f.h.send(mouse_dragged({40, 45})) == false);  // drags report unhandled
  EXPECT_TRUE(f.state.is_selecting());
  EXPECT_FALSE(f.h.send(mouse_up({60, 45})));  // moved on release: updated, not finished
  EXPECT_TRUE(f.reported.empty());
  // The release at (60, 45) comes twice because the last drag was at (40, 45): the first one only
  // moves the end of the selection, the second finds it unmoved and reports.
  f.h.send(mouse_up({60, 45}));  // same point: finished
  ASSERT_EQ(f.reported.size(), 1u);
  EXPECT_EQ(*f.reported[0], "llo world\nmiddle line\nthird ");
  // Painting hands the selection down to the text.
  f.h.frame(SizeConstraint::loose({400, 400}));
  ASSERT_TRUE(f.first->painted_selection);
  // With character selection the start is the raw point of the press; it is not moved to a
  // character edge.
  EXPECT_EQ(f.first->painted_selection->start, (Vec2{20, 5}));
}

TEST(SelectableArea, DoubleClickSelectsAWordAndADragKeepsIt) {
  SelectionFixture f;
  EXPECT_TRUE(f.h.send(mouse_down({72, 5}, /*clicks=*/2)));
  // The inner lambda returns by value, so selection is a copy that can be inspected after the read
  // has ended.
  auto selection = f.h.t.app->read([&](const core::AppContext&) { return f.state.with([](auto& s) { return s; }); });
  EXPECT_EQ(selection.unit, SelectionUnit::word);
  // Released where it was pressed, so a single mouse_up is enough to finish and report.
  f.h.send(mouse_up({72, 5}));
  ASSERT_EQ(f.reported.size(), 1u);
  EXPECT_EQ(*f.reported[0], "world");
}

TEST(SelectableArea, RectangularBlockNeedsTheSettingAndTheChord) {
  SelectionFixture f;
  event::ModifiersState chord;
  // The fixture already allows rectangular selection, so the chord alone decides between the two
  // presses below. The second press starts over as a character selection, although no release came
  // in between.
  chord.alt = chord.cmd = true;
  f.h.send(mouse_down({20, 5}, 1, chord));
  EXPECT_EQ(f.state.with([](auto& s) { return s.unit; }), SelectionUnit::block);
  f.h.send(mouse_down({20, 5}));
  EXPECT_EQ(f.state.with([](auto& s) { return s.unit; }), SelectionUnit::character);
}

TEST(SelectableArea, RightClickOnlyOnTheHighlight) {
  SelectionFixture f;
  std::vector<Vec2> clicks;
  // Rebuild with a right-click handler.
  f.h.mount(SelectableArea(std::make_unique<FixedText>("hello world"), f.state,
                           [](std::optional<std::string>, EventContext&, const AppContext&) {})
                .on_right_click([&](EventContext&, Vec2 p) { clicks.push_back(p); })
                .finish());
  f.h.frame(SizeConstraint::loose({400, 400}));
  // Highlights x 0 to 50. The release repeats the point of the last drag, so the selection is
  // finished by it.
  f.h.send(mouse_down({0, 5}));
  f.h.send(mouse_dragged({50, 5}));
  f.h.send(mouse_up({50, 5}));
  f.h.frame(SizeConstraint::loose({400, 400}));
  // (90, 5) is still on the text, which is 110 wide, but past the highlight, so the click is left
  // unhandled. (25, 5) is inside it, and the handler receives the window point unchanged.
  EXPECT_FALSE(f.h.send(testing::right_down({90, 5})));
  EXPECT_TRUE(f.h.send(testing::right_down({25, 5})));
  EXPECT_EQ(clicks, (std::vector<Vec2>{{25, 5}}));
}

TEST(Draggable, ThresholdAxisBoundsAndDrop) {
  Harness h;
  DraggableState state;
  std::vector<std::string> log;
  // Optional, so that a callback that did not run leaves nullopt and fails the comparison instead
  // of matching a default rectangle.
  std::optional<Rect> started, dropped_at;
  h.mount(Draggable(std::make_unique<Spacer>(Vec2{40, 20}), state)
              .with_threshold(5)
              .with_axis(DragAxis::HorizontalOnly)
              .with_bounds(Rect{{0, 0}, {100, 100}})
              .on_drag_start([&](EventContext&, const AppContext&, Rect r) { started = r; })
              .on_drop([&](EventContext&, const AppContext&, Rect r, Draggable::DropTarget) { dropped_at = r; })
              .finish());
  h.frame(SizeConstraint::loose({100, 100}), {10, 10});
  EXPECT_TRUE(h.send(mouse_down({20, 15})));
  EXPECT_EQ(state.get().phase, DragPhase::Pressed);
  EXPECT_EQ(h.last_result->cursor.value.index(), 2u);  // the pointing hand
  // The press was at x 20: 3 pixels of travel stay under the threshold of 5, while the 6 pixels of
  // the next drag start it.
  h.send(mouse_dragged({23, 15}));  // within the threshold
  EXPECT_EQ(state.get().phase, DragPhase::Pressed);
  EXPECT_TRUE(h.send(mouse_dragged({26, 15})));
  EXPECT_EQ(state.get().phase, DragPhase::Dragging);
  EXPECT_EQ(started, (Rect{{10, 10}, {50, 30}}));  // where the element was before the drag
  h.frame(SizeConstraint::loose({100, 100}), {10, 10});
  EXPECT_EQ(h.scene->overlay_layers().size(), 1u);  // follows the pointer above everything
  // The pointer has moved 480 right and 65 down. Unlimited, the element would span x 490 to 530;
  // the bounds hold its right edge at 100, so it ends at 60 to 100. The horizontal axis keeps y at
  // 10 to 30.
  h.send(mouse_dragged({500, 80}));  // far right, and down: y stays, x is held in the bounds
  h.send(mouse_up({500, 80}));
  EXPECT_EQ(state.get().phase, DragPhase::Idle);
  EXPECT_EQ(dropped_at, (Rect{{60, 10}, {100, 30}}));
}

TEST(Draggable, DropTargetIsTheSmallestNotExcluded) {
  Harness h;
  DraggableState state;
  std::shared_ptr<AnyBox> big = std::make_shared<AnyBox>(AnyBox::make(std::string("big")));
  std::shared_ptr<AnyBox> small = std::make_shared<AnyBox>(AnyBox::make(std::string("small")));
  std::shared_ptr<AnyBox> excluded = std::make_shared<AnyBox>(AnyBox::make(std::string("excluded")));
  std::string target;
  h.mount(Draggable(std::make_unique<Spacer>(Vec2{10, 10}), state)
              .with_drop_target_exclusion([](const AnyBox& b, const AppContext&) { return *b.get<std::string>() == "excluded"; })
              .on_drop([&](EventContext&, const AppContext&, Rect, Draggable::DropTarget t) {
                target = t ? *t->get<std::string>() : "none";
              })
              .finish());
  h.frame(SizeConstraint::loose({100, 100}));
  // Registered after the frame, because a new frame begins with an empty list and would discard
  // them.
  h.positions.register_region(big, Rect{{0, 0}, {200, 200}});
  h.positions.register_region(excluded, Rect{{0, 0}, {5, 5}});
  h.positions.register_region(small, Rect{{0, 0}, {50, 50}});
  h.send(mouse_down({5, 5}));
  h.send(mouse_dragged({20, 20}));
  // The release at (20, 20) lies in both the 200 × 200 and the 50 × 50 region, and the smaller one
  // wins.
  h.send(mouse_up({20, 20}));
  EXPECT_EQ(target, "small");
}

// Painted, it keeps no origin: its bounds stay unknown.
class Unpainted : public ElementBase {
 public:
  Vec2 layout(const SizeConstraint& c, LayoutContext&, const AppContext&) override { return *(size_ = c.min); }
  // Unlike FixedText::paint, this does not record an origin, so a wrapper around it has no bounds
  // to register.
  void paint(Vec2, PaintContext&, const AppContext&) override {}
};

TEST(DropTargetWrapper, RegistersItsPaintedChildForTheDraggedToFind) {
  Harness h;
  DraggableState state;
  auto named = [](const char* name) { return std::make_shared<AnyBox>(AnyBox::make(std::string(name))); };
  std::string target;
  Flex column = Flex::column();
  column.child(Draggable(std::make_unique<Spacer>(Vec2{10, 10}), state)
                   .with_drop_target_exclusion([](const AnyBox&, const AppContext&) { return false; })
                   .on_drop([&](EventContext&, const AppContext&, Rect, Draggable::DropTarget t) {
                     target = t ? *t->get<std::string>() : "none";
                   })
                   .finish());
  column.child(std::make_unique<DropTarget>(std::make_unique<Spacer>(Vec2{100, 50}), named("pane")));
  column.child(std::make_unique<DropTarget>(std::make_unique<Unpainted>(), named("never painted")));
  h.mount(column.finish());
  h.frame(SizeConstraint::loose({200, 200}));
  const auto& regions = h.positions.registered_regions();
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(*regions[0].data->get<std::string>(), "pane");
  // The 10-high draggable comes first in the column, which puts the pane at y 10 to 60.
  EXPECT_EQ(regions[0].bounds, (Rect{{0, 10}, {100, 60}}));
  // The registrations are the frame's: the next frame starts without them.
  h.frame(SizeConstraint::loose({200, 200}));
  // If registrations carried over from frame to frame, the count would be 2 here.
  EXPECT_EQ(h.positions.registered_regions().size(), 1u);

  h.send(mouse_down({5, 5}));
  h.send(mouse_dragged({20, 30}));
  h.send(mouse_up({20, 30}));
  EXPECT_EQ(target, "pane");
}

TEST(Resizable, RightHandleWithinBounds) {
  Harness h;
  ResizableState state(300);
  int resized = 0, ended = 0;
  Resizable resizable(std::make_unique<rect::Rect>(), state, Resizable::Side::Right);
  // The pair is the minimum and the maximum width, asked for through a callback rather than stored
  // as numbers.
  resizable.with_bounds([](const AppContext&) { return std::pair{200.0f, 320.0f}; })
      .on_resize([&](EventContext&, const AppContext&) { ++resized; })
      .on_resize_end([&](EventContext&, const AppContext&) { ++ended; });
  auto* r = h.mount(std::make_unique<Resizable>(std::move(resizable)));
  h.frame({{0, 50}, {1000, 50}});
  EXPECT_TRUE(h.send(mouse_down({298, 10})));  // on the 5-pixel handle at the right edge
  // The width follows the pointer's x and is then clamped: 348 is held at 320, and 310 later gives
  // exactly 310. Adding the travel since the press at 298 would give 312 instead.
  h.send(mouse_dragged({348, 10}));
  EXPECT_EQ(state.width(), 320);
  h.send(mouse_dragged({400, 10}));
  EXPECT_EQ(state.width(), 320);
  h.send(mouse_dragged({310, 10}));  // back left of the edge: shrinks at once
  EXPECT_EQ(state.width(), 310);
  h.send(mouse_up({310, 10}));
  EXPECT_EQ(ended, 1);
  // Only three drags were sent, and the second left the width at 320, so the callback does not run
  // once per change of width.
  EXPECT_EQ(resized, 4);
  // The handle moves with the edge when the element is laid out again. At width 310 it covers x
  // 305 to 310, so 308 hovers it.
  h.frame({{0, 50}, {1000, 50}});
  h.send(testing::mouse_moved({308, 10}));
  EXPECT_TRUE(r->handle_hovered());
}

TEST(Resizable, InvertedBoundsCollapseToTheMinimum) {
  Harness h;
  ResizableState state(100);
  h.mount(Resizable(std::make_unique<Empty>(), state, Resizable::Side::Left)
              .with_bounds([](const AppContext&) { return std::pair{400.0f, 300.0f}; })
              .finish());
  // No event is needed: laying out is enough to bring the stored width of 100 into the bounds. As
  // the maximum lies below the minimum, the minimum of 400 wins.
  h.frame(SizeConstraint::loose({1000, 50}));
  EXPECT_EQ(state.width(), 400);
}

}  // namespace
}  // namespace kivoui::elements
