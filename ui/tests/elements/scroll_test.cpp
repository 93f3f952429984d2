/*
 * Runs the scrolling elements through whole frames, wheel and mouse events and scroll_to requests,
 * and checks offsets, clips, thumbs and the rows built. The tests create the scroll state objects
 * themselves and pass them to the elements, then read the outcome from the same objects. A frame
 * has to come before the events, because it supplies the sizes that limit an offset and brings a
 * stored one into range. Content is built from blocks of known size, so the expected offsets are
 * simple differences.
 */
#include <gtest/gtest.h>

#include "element_harness.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/scroll/clipped.h"
#include "elements/scroll/clipped_scrollable.h"
#include "elements/scroll/scrollable.h"
#include "elements/uniform_list.h"

namespace kivoui::elements {
namespace {

using testing::Harness;

// A 100-wide column of ten 100-high rows, row i saved as "row-i".
ElementPtr tall_content() {
  // Row i covers 100i to 100i + 100 of a 1000-high column, so the expected offsets can be read off
  // its index.
  Flex column = Flex::column();
  for (int i = 0; i < 10; ++i)
    column.child(std::make_unique<SavePosition>(std::make_unique<Spacer>(Vec2{100, 100}), "row-" + std::to_string(i)));
  return column.finish();
}

TEST(ClippedScrollable, ClampsTheOffsetAndScrolls) {
  Harness h;
  ClippedScrollState state;
  // Stored as given: the state does not know the content's size, so the limit is applied by the
  // next frame.
  state.set_offset(2500);
  h.mount(std::make_unique<Scrollable>(std::make_unique<ClippedScrollable>(tall_content(), Axis::vertical, state),
                                       Axis::vertical, ScrollbarState{}));
  // 8 of the 108 pixels go to the scrollbar beside the content, which leaves the 100-wide clip
  // checked below.
  h.frame(SizeConstraint::strict({108, 300}));
  EXPECT_EQ(state.offset(), 700);  // 1000 of content in 300 of view
  EXPECT_EQ(h.scene->layers()[1].clip, (Rect{{0, 0}, {100, 300}}));

  struct Step {
    float from, delta, to;
    bool notified;
  };
  // A positive delta scrolls back towards 0 and a negative one forward: 10 - 30 is held at 0, and
  // 690 + 50 at 700. The view is notified only when the offset really changes.
  const Step steps[] = {{10, 30, 0, true}, {0, 30, 0, false}, {0, -50, 50, true}, {690, -50, 700, true}};
  for (const Step& step : steps) {
    state.set_offset(step.from);
    h.frame(SizeConstraint::strict({108, 300}));
    // The event counts as handled even when the offset is already at its limit.
    EXPECT_TRUE(h.send(testing::wheel({50, 50}, {0, step.delta}, /*precise=*/true)));
    EXPECT_EQ(state.offset(), step.to) << step.from << " " << step.delta;
    EXPECT_EQ(h.notified(), step.notified) << step.from << " " << step.delta;
  }
}

TEST(ClippedScrollable, ScrollToBringsASavedPositionIntoView) {
  struct Case {
    float offset;
    const char* target;
    float expected;
  };
  // The view is 300 high. Row 4 ends at 500, so the offset becomes 500 - 300 = 200. Row 2 starts
  // at 200, and from offset 100 the view already covers 100 to 400.
  const Case cases[] = {
      {0, "row-4", 200},    // below: its bottom edge meets the bottom edge
      {500, "row-2", 200},  // above: its top edge meets the top edge
      {100, "row-2", 100},  // already inside: nothing moves
      {0, "missing", 0},
  };
  for (const Case& c : cases) {
    Harness h;
    ClippedScrollState state;
    state.set_offset(c.offset);
    // The target is only a name here. Its place is known once the content has been painted, so the
    // request waits in the state until then.
    state.scroll_to(c.target);
    h.mount(std::make_unique<ClippedScrollable>(tall_content(), Axis::vertical, state));
    h.frame(SizeConstraint::loose({100, 300}));
    EXPECT_EQ(state.offset(), c.expected) << c.target;
    // The request is used up even when the target was not found, so it cannot fire in a later
    // frame.
    EXPECT_FALSE(state.take_pending_scroll_to());  // consumed by one paint
    // The first pass was discarded: one clip layer only.
    EXPECT_EQ(h.scene->layers().size(), 2u) << c.target;
  }
}

// A child that scrolls itself: a fixed viewport over `total` pixels.
class Scroller : public ScrollableElement {
 public:
  explicit Scroller(float total) : total_(total) {}
  Vec2 layout(const SizeConstraint& c, LayoutContext&, const AppContext&) override { return *(size_ = c.max); }
  void after_layout(AfterLayoutContext&, const AppContext&) override {}
  void paint(Vec2 origin, PaintContext& ctx, const AppContext&) override {
    origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  }
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  // Leaves every event unhandled, so a wheel reaches this child only through scroll(), called by
  // the Scrollable around it.
  bool dispatch_event(const Event&, EventContext&, const AppContext&) override { return false; }
  // Before the first layout the viewport counts as 0.
  std::optional<ScrollData> scroll_data(const AppContext&) const override {
    return ScrollData{start, size_ ? size_->y : 0, total_};
  }
  void scroll(float delta, EventContext&) override {
    // Needs a finished layout and content at least as high as the viewport: std::clamp requires
    // its upper limit not to be below the lower one.
    start = std::clamp(start - delta, 0.0f, total_ - size_->y);
  }
  bool delegate_scroll_wheel() const override { return true; }
  float start = 0;

 private:
  float total_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

TEST(Scrollable, ThumbWheelAndDrag) {
  Harness h;
  auto child = std::make_unique<Scroller>(4000);
  Scroller* s = child.get();
  ScrollbarState bar;
  auto* scrollable = h.mount(std::make_unique<Scrollable>(std::move(child), Axis::vertical, bar));
  h.frame(SizeConstraint::strict({108, 400}));
  EXPECT_EQ(s->size(), (Vec2{100, 400}));  // the gutter is reserved beside the content
  // 400 of view over 4000 of content.
  EXPECT_FLOAT_EQ(*scrollable->thumb_size_ratio(), 0.1f);

  h.send(testing::wheel({50, 50}, {0, -1}));
  EXPECT_EQ(s->start, 40);  // 40 pixels per line
  h.send(testing::wheel({50, 50}, {0, -3}, /*precise=*/true));
  EXPECT_EQ(s->start, 43);
  event::ModifiersState ctrl;
  ctrl.ctrl = true;
  // With ctrl held the wheel does not scroll, so start stays at 43.
  h.send(testing::wheel({50, 50}, {0, -1}, false, ctrl));
  EXPECT_EQ(s->start, 43);

  // Set behind the element's back, so a new frame is needed before the thumb matches it.
  s->start = 0;
  h.frame(SizeConstraint::strict({108, 400}));
  Rect thumb = *scrollable->thumb_bounds();
  // The thumb is 0.1 × 400 = 40 long and lies in the 8-pixel gutter right of the content.
  EXPECT_EQ(thumb, (Rect{{100, 0}, {108, 40}}));
  EXPECT_TRUE(h.send(testing::mouse_down({104, 10})));
  // Ten pixels of thumb stand for 10 × 4000 / 400 = 100 pixels of content.
  EXPECT_TRUE(h.send(testing::mouse_dragged({104, 20})));
  EXPECT_EQ(s->start, 100);  // ten pixels of thumb move the content ten viewports' worth
  EXPECT_TRUE(h.send(testing::mouse_up({104, 20})));
  // The release clears the drag start, so later mouse moves are not taken for a drag.
  EXPECT_FALSE(bar.drag_start());
}

TEST(Scrollable, ShortContentHasNoThumbButConsumesTheWheel) {
  Harness h;
  auto child = std::make_unique<Scroller>(300);
  Scroller* s = child.get();
  auto* scrollable = h.mount(std::make_unique<Scrollable>(std::move(child), Axis::vertical, ScrollbarState{}));
  h.frame(SizeConstraint::strict({108, 400}));
  // 400 / 300 is above 1: everything fits, so the thumb is empty. The wheel is still handled, but
  // start does not move.
  EXPECT_GE(*scrollable->thumb_size_ratio(), 1);
  EXPECT_TRUE(scrollable->thumb_bounds()->is_empty());
  EXPECT_TRUE(h.send(testing::wheel({50, 50}, {0, -1})));
  EXPECT_EQ(s->start, 0);
}

// Makes 20-high rows for a list and adds up how many were made over all its calls. The builder
// captures this, so the object must outlive the list and stay in place.
struct Rows {
  int built = 0;
  UniformList::BuildItems builder() {
    return [this](std::optional<ViewKey>, RowRange range, const AppContext&) {
      std::vector<ElementPtr> rows;
      // The end of the range is exclusive, and one element is returned for each row in it.
      for (std::size_t i = range.start; i < range.end; ++i) rows.push_back(std::make_unique<Spacer>(Vec2{50, 20}));
      built += static_cast<int>(rows.size());
      return rows;
    };
  }
};

// The list's owner must exist for rows to be built.
struct ListFixture {
  Harness h;
  ViewKey owner;
  Rows rows;
  struct Owner : core::View {
    std::string_view ui_name() const override { return "Owner"; }
    ElementPtr render(const AppContext&) const override { return std::make_unique<Empty>(); }
  };
  ListFixture() {
    // Opens a window with a trivial root view, whose key then serves as the owner of the lists.
    h.t.update([&](core::AppContext& cx) {
      auto [window, root] = cx.add_window<Owner>({}, [](core::ViewContext&) { return Owner{}; });
      owner = root.key();
    });
  }
};

TEST(UniformList, BuildsOnlyTheVisibleRows) {
  ListFixture f;
  UniformListState state;
  // The scroll top counts rows, not pixels, and may be a fraction: 3.5 starts halfway down row 3.
  state.set_scroll_top(3.5);
  auto* list = f.h.mount(std::make_unique<UniformList>(state, 100, f.owner, f.rows.builder()));
  f.h.frame(SizeConstraint::loose({50, 110}));
  // 110 / 20 = 5.5 rows are visible, rounded up to 6. The extra row covers a partly scrolled first
  // one: from 3.9 the view reaches 9.4 and needs row 9 too.
  EXPECT_EQ(list->visible_range(), (RowRange{3, 10}));  // ceil(5.5) + 1 rows
  EXPECT_EQ(list->built_rows(), 7u);
  const auto& clip_layer = f.h.scene->layers()[1];
  EXPECT_EQ(clip_layer.clip, (Rect{{0, 0}, {50, 110}}));

  state.scroll_to(50);
  // Setting the top does not cancel the pending scroll_to, which is applied by the next frame
  // starting from 0.
  state.set_scroll_top(0);
  f.h.frame(SizeConstraint::loose({50, 110}));
  // Row 50 ends at 51, and 51 - 5.5 = 45.5.
  EXPECT_DOUBLE_EQ(state.scroll_top(), 45.5);  // row 50 at the bottom
  state.scroll_to(2);
  f.h.frame(SizeConstraint::loose({50, 110}));
  EXPECT_DOUBLE_EQ(state.scroll_top(), 2);  // row 2 at the top
}

TEST(UniformList, WheelScrollsByRowsInsideItsBoundsOnly) {
  ListFixture f;
  UniformListState state;
  state.set_scroll_top(10);
  f.h.mount(std::make_unique<UniformList>(state, 100, f.owner, f.rows.builder()));
  f.h.frame(SizeConstraint::loose({50, 110}));
  // x 500 lies outside the 50-wide list, so the event passes by untouched.
  EXPECT_FALSE(f.h.send(testing::wheel({500, 50}, {0, 2})));
  EXPECT_DOUBLE_EQ(state.scroll_top(), 10);
  // One wheel line is one row here: 10 - 2 = 8.
  EXPECT_TRUE(f.h.send(testing::wheel({10, 50}, {0, 2})));
  EXPECT_DOUBLE_EQ(state.scroll_top(), 8);
  EXPECT_TRUE(f.h.notified());
  // A precise delta is in pixels: 40 / 20 = 2 rows, from 8 to 6.
  EXPECT_TRUE(f.h.send(testing::wheel({10, 50}, {0, 40}, /*precise=*/true)));
  EXPECT_DOUBLE_EQ(state.scroll_top(), 6);
}

TEST(UniformList, ShortListAndMissingOwner) {
  ListFixture f;
  UniformListState state;
  auto* list = f.h.mount(std::make_unique<UniformList>(state, 3, f.owner, f.rows.builder()));
  // Three rows of 20 need only 60, so the list does not fill the 200 it is offered.
  EXPECT_EQ(f.h.frame(SizeConstraint::loose({50, 200})), (Vec2{50, 60}));
  f.h.t.app->read([&](const core::AppContext& app) { EXPECT_EQ(list->scroll_data(app)->total_size, 60); });
  // No view has this key, so no rows are built and the list takes the full size on offer.
  auto* gone = f.h.mount(std::make_unique<UniformList>(state, 3, ViewKey{WindowId{999}, EntityId{999}}, f.rows.builder()));
  EXPECT_EQ(f.h.frame(SizeConstraint::loose({50, 200})), (Vec2{50, 200}));
  EXPECT_EQ(gone->built_rows(), 0u);
}

TEST(Clipped, OutsideTheCurrentClipPaintsNothing) {
  Harness h;
  auto inner = std::make_unique<Spacer>(Vec2{10, 10});
  Spacer* hidden = inner.get();
  auto column = Flex::column().child(std::make_unique<Spacer>(Vec2{20, 30})).child(std::make_unique<Clipped>(std::move(inner))).finish();
  // The outer clip is 20 high, but the inner element starts at y 30, below the first child.
  h.mount(std::make_unique<Clipped>(std::move(column), Vec2{20, 20}));
  h.frame(SizeConstraint::loose({100, 100}));
  // Being skipped shows in two ways: the spacer gets no origin, and the inner Clipped adds no
  // layer to the base and the outer clip.
  EXPECT_FALSE(hidden->origin());
  EXPECT_EQ(h.scene->layers().size(), 2u);
}

}  // namespace
}  // namespace kivoui::elements

#include "elements/new_scrollable/new_scrollable.h"

namespace kivoui::elements {
namespace {

TEST(NewScrollable, ClippedAxisClampsWheelsAndPropagatesAtTheEdge) {
  // The edge behaviour is a setting, so the same steps run both ways. Only the handled result of
  // the downward wheel may differ; the offsets must not.
  for (bool propagate : {false, true}) {
    Harness h;
    ClippedScrollState position;
    position.set_offset(900);  // beyond the end but within the content: clamped to the end
    h.mount(NewScrollable(Axis::vertical, SingleAxisConfig(tall_content(), position, ScrollbarState{}))
                .propagate_wheel_at_edge(propagate)
                .finish());
    h.frame(SizeConstraint::strict({108, 300}));
    EXPECT_EQ(position.offset(), 700);
    // At the end: a downward wheel is consumed, or left to the child (unhandled) with propagation.
    EXPECT_EQ(h.send(testing::wheel({50, 50}, {0, -1})), !propagate);
    EXPECT_EQ(position.offset(), 700);
    EXPECT_TRUE(h.send(testing::wheel({50, 50}, {0, 1})));
    // One line is 40 pixels: 700 - 40.
    EXPECT_EQ(position.offset(), 660);
  }
}

TEST(NewScrollable, ScrollToAndShrinkingContent) {
  struct Case {
    float offset;
    const char* target;
    float expected;
  };
  // The limit is 1000 - 300 = 700, so with a missing target the offset of 300 is valid and stays
  // as it was.
  const Case cases[] = {{0, "row-4", 200}, {500, "row-2", 200}, {100, "row-2", 100}, {300, "missing", 300}};
  for (const Case& c : cases) {
    Harness h;
    ClippedScrollState position;
    position.set_offset(c.offset);
    position.scroll_to(c.target);
    h.mount(NewScrollable(Axis::vertical, SingleAxisConfig(tall_content(), position, ScrollbarState{})).finish());
    h.frame(SizeConstraint::strict({108, 300}));
    EXPECT_EQ(position.offset(), c.expected) << c.target;
  }
  // Content that fits resets the offset to 0, not to the nearest limit.
  Harness h;
  ClippedScrollState position;
  position.set_offset(200);
  h.mount(NewScrollable(Axis::vertical, SingleAxisConfig(std::make_unique<Spacer>(Vec2{100, 150}), position,
                                                         ScrollbarState{}))
              .finish());
  h.frame(SizeConstraint::strict({108, 300}));
  EXPECT_EQ(position.offset(), 0);
}

}  // namespace
}  // namespace kivoui::elements

#include "elements/new_scrollable/dual_axis_scrollable.h"
#include "elements/stack/stack.h"

namespace kivoui::elements {
namespace {

// 1000 × 800 of content with a 50 × 50 target saved at (600, 500).
ElementPtr wide_content() {
  Stack stack;
  stack.child(std::make_unique<Spacer>(Vec2{1000, 800}));
  OffsetPositioning at;
  // Only the offsets are set, so the target covers x 600 to 650 and y 500 to 550 of the stack.
  at.x.offset = 600;
  at.y.offset = 500;
  stack.positioned_child(std::make_unique<SavePosition>(std::make_unique<Spacer>(Vec2{50, 50}), "target"), at);
  return stack.finish();
}

TEST(DualAxisScrollable, WheelScrollsBothClippedAxesWithinTheContent) {
  Harness h;
  ClippedScrollState x, y;
  h.mount(DualAxisScrollable(wide_content(), ScrollAxis::clipped(x, {}), ScrollAxis::clipped(y, {})).finish());
  // Each bar takes 8 pixels from the other axis: 208 - 8 and 108 - 8.
  EXPECT_EQ(h.frame(SizeConstraint::strict({208, 108})), (Vec2{208, 108}));  // the viewport is 200 × 100
  // One wheel event carries both axes, and each state takes its own part.
  EXPECT_TRUE(h.send(testing::wheel({50, 50}, {-30, -40}, true)));
  EXPECT_EQ(x.offset(), 30);
  EXPECT_EQ(y.offset(), 40);
  h.send(testing::wheel({50, 50}, {-5000, -5000}, true));
  // The limits are 1000 - 200 = 800 and 800 - 100 = 700.
  EXPECT_EQ(x.offset(), 800);
  EXPECT_EQ(y.offset(), 700);
  EXPECT_TRUE(h.send(testing::wheel({50, 50}, {0, 1})));  // one line back up
  EXPECT_EQ(y.offset(), 660);
  EXPECT_EQ(x.offset(), 800);
  // Both bars have thumbs.
  h.frame(SizeConstraint::strict({208, 108}));
  // The cast is valid because the root mounted above is that very type; mounting through finish()
  // hands back no typed pointer.
  auto* element = static_cast<DualAxisScrollable*>(&h.root());
  EXPECT_FALSE(element->thumb_bounds(Axis::horizontal)->is_empty());
  EXPECT_FALSE(element->thumb_bounds(Axis::vertical)->is_empty());
}

TEST(DualAxisScrollable, ScrollToBringsASavedPositionIntoViewOnBothAxes) {
  Harness h;
  ClippedScrollState x, y;
  // Each axis has its own state and its own pending request, so both have to be asked.
  x.scroll_to("target");
  y.scroll_to("target");
  h.mount(DualAxisScrollable(wide_content(), ScrollAxis::clipped(x, {}), ScrollAxis::clipped(y, {})).finish());
  h.frame(SizeConstraint::strict({208, 108}));
  // The target's far edges meet those of the whole 208 × 108 box, bars included, so both offsets
  // become 442.
  EXPECT_EQ(x.offset(), 650 - 208);
  EXPECT_EQ(y.offset(), 550 - 108);
  // Saved positions are in window coordinates and follow the scrolling. Finding (158, 58) here
  // shows that the content was painted once more after the offsets had changed.
  EXPECT_EQ(h.positions.get("target"), Rect::from_origin_size({600 - 442, 500 - 442}, {50, 50}));  // painted again
}

}  // namespace
}  // namespace kivoui::elements
