/*
 * Lays out small element trees, mostly of fixed-size spacers, and compares positions, sizes and
 * layers with numbers worked out by hand. An element test mounts its tree in a Harness and runs a
 * frame, which fills in the sizes and origins, and only then reads them. Ownership of the children
 * moves into the tree, so tests that look at a child keep a raw pointer taken before the move. The
 * axis positioning and list marker tests call the arithmetic directly, without a tree.
 */
#include <gtest/gtest.h>

#include "element_harness.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/flex/wrap.h"
#include "elements/ordered_list.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"

namespace kivoui::elements {
namespace {

using testing::Harness;

// The size is a wish, not a guarantee: a 500-wide Spacer below ends up 80 wide because it is
// offered no more.
ElementPtr spacer(float w, float h) { return std::make_unique<Spacer>(Vec2{w, h}); }

TEST(Flex, MainAxisAlignmentDistributesFreeSpace) {
  struct Case {
    MainAxisAlignment alignment;
    MainAxisSize size;
    std::vector<float> xs;
  };
  // The children take 10 + 20 + 30 = 60 of 100, leaving 40 free. SpaceBetween makes two gaps of
  // 20, SpaceEvenly four of 10, Center puts 20 in front and End all 40.
  const Case cases[] = {
      {MainAxisAlignment::Start, MainAxisSize::Max, {0, 10, 30}},
      {MainAxisAlignment::SpaceBetween, MainAxisSize::Max, {0, 30, 70}},
      {MainAxisAlignment::SpaceEvenly, MainAxisSize::Max, {10, 30, 60}},
      {MainAxisAlignment::Center, MainAxisSize::Max, {20, 30, 50}},
      {MainAxisAlignment::End, MainAxisSize::Max, {40, 50, 70}},
      {MainAxisAlignment::End, MainAxisSize::Min, {0, 10, 30}},  // no free space without Max
  };
  for (const Case& c : cases) {
    Harness h;
    std::vector<Spacer*> kids;
    Flex flex = Flex::row();
    for (float w : {10.0f, 20.0f, 30.0f}) {
      auto s = std::make_unique<Spacer>(Vec2{w, 5});
      // The pointer must be taken before the move; the harness then keeps the child alive until
      // the end of this iteration.
      kids.push_back(s.get());
      flex.child(std::move(s));
    }
    flex.main_axis_alignment(c.alignment).main_axis_size(c.size);
    h.mount(flex.finish());
    h.frame(SizeConstraint::loose({100, 50}));
    std::vector<float> xs;
    for (Spacer* k : kids) xs.push_back(k->origin()->position.x);
    EXPECT_EQ(xs, c.xs) << static_cast<int>(c.alignment);
  }
}

TEST(Flex, FlexibleChildrenShareWhatIsLeftInOrder) {
  Harness h;
  // The first flexible child (flex 1, loose) is offered 30 of 90 but takes 10; the second then gets 80.
  auto first = std::make_unique<Spacer>(Vec2{10, 5});
  auto second = std::make_unique<Spacer>(Vec2{500, 5});
  Spacer* a = first.get();
  Spacer* b = second.get();
  h.mount(Flex::row()
              .child(spacer(10, 5))
              .child(std::make_unique<FlexItem>(std::move(first), 1, /*fill=*/false))
              .child(std::make_unique<FlexItem>(std::move(second), 2, /*fill=*/false))
              .finish());
  Vec2 size = h.frame(SizeConstraint::loose({100, 50}));
  EXPECT_EQ(a->size()->x, 10);
  // Shares are worked out again after each flexible child, so the 20 that the first one left
  // unused go to the second. Fixed shares would give it 60.
  EXPECT_EQ(b->size()->x, 80);
  // 10 + 10 + 80 fill the whole width, and the height is that of the tallest child.
  EXPECT_EQ(size, (Vec2{100, 5}));
}

TEST(Flex, ReverseAndCrossAlignment) {
  Harness h;
  auto first = std::make_unique<Spacer>(Vec2{10, 10});
  Spacer* a = first.get();
  h.mount(Flex::row()
              .child(std::move(first))
              .child(spacer(20, 30))
              .reverse()
              .main_axis_size(MainAxisSize::Max)
              .cross_axis_alignment(CrossAxisAlignment::Center)
              .finish());
  h.frame(SizeConstraint::loose({100, 100}));
  // The cross extent is the tallest child's 30, not the 100 on offer, so y is (30 - 10) / 2 = 10.
  // Reversed, the first child occupies x 90 to 100.
  EXPECT_EQ(a->origin()->position, (Vec2{90, 10}));  // at the main-axis end, centred on 30
}

TEST(Flex, OverflowingRowKeepsItsWidthUnlessConstrained) {
  for (bool constrain : {false, true}) {
    Harness h;
    h.mount(Flex::row().child(spacer(80, 5)).child(spacer(80, 5)).constrain_main_to_max(constrain).finish());
    // Two children of 80 make 160. By default the row reports that full width, so its size may
    // exceed the maximum it was given.
    EXPECT_EQ(h.frame(SizeConstraint::loose({100, 50})).x, constrain ? 100 : 160);
  }
}

TEST(Wrap, BreaksLinesAndDropsAChildThatCannotFit) {
  Harness h;
  Wrap w = Wrap::row();
  // On a width of 100 the first two children fill 80, and the third would reach 120, so it opens
  // the second line. The 150-wide child fits on no line.
  w.child(spacer(40, 10)).child(spacer(40, 20)).child(spacer(40, 10)).child(spacer(150, 10)).child(spacer(10, 10)).run_spacing(5);
  Wrap* wrap = h.mount(std::make_unique<Wrap>(std::move(w)));
  Vec2 size = h.frame(SizeConstraint::loose({100, 100}));
  ASSERT_EQ(wrap->lines().size(), 2u);
  EXPECT_EQ(wrap->lines()[0].count, 2u);
  EXPECT_EQ(wrap->lines()[0].cross_size, 20);
  EXPECT_EQ(wrap->lines()[1].count, 1u);
  // The width is that of the longest line, 80, and the height is 20 + 5 + 10. The dropped children
  // add nothing, not even a line spacing.
  EXPECT_EQ(size, (Vec2{80, 35}));
  EXPECT_TRUE(wrap->is_painted(2));
  EXPECT_FALSE(wrap->is_painted(3));  // wider than the maximum: it and everything after are dropped
  EXPECT_FALSE(wrap->is_painted(4));
}

TEST(Wrap, FillingChildTakesTheRestOfItsLineOrANewOne) {
  Harness h;
  // Asking for far more than is available makes the final size show exactly what the filler was
  // offered.
  auto filler = std::make_unique<Spacer>(Vec2{1000, 10});
  Spacer* f = filler.get();
  Wrap w = Wrap::row();
  // The 50 is the least width the filler accepts. Beside the 70-wide child only 30 remain.
  w.child(spacer(70, 10)).child(std::make_unique<WrapFillItem>(std::move(filler), 50));
  h.mount(std::make_unique<Wrap>(std::move(w)));
  h.frame(SizeConstraint::loose({100, 100}));
  EXPECT_EQ(f->size()->x, 100);  // 50 does not fit beside 70: a new line with the full width
  EXPECT_EQ(f->origin()->position, (Vec2{0, 10}));
}

TEST(Align, PlacesAndNeverOffsetsNegatively) {
  // Alignment runs from -1 (start) to 1 (end) over the free space: (100 - 20) × (0 + 1) / 2 = 40.
  // A child of 200 in 100 leaves -100 free, which counts as 0, so it starts at the edge rather
  // than left of it.
  const std::tuple<Vec2, Vec2, Vec2> cases[] = {
      {{0, 0}, {20, 10}, {40, 45}}, {{1, -1}, {20, 10}, {80, 0}}, {{1, 1}, {200, 10}, {0, 90}}};
  for (auto [alignment, child_size, expected] : cases) {
    Harness h;
    auto child = std::make_unique<Spacer>(child_size);
    Spacer* c = child.get();
    h.mount(std::make_unique<Align>(std::move(child), alignment));
    h.window = {100, 100};
    h.frame(SizeConstraint::loose({100, 100}));
    EXPECT_EQ(c->origin()->position, expected);
  }
}

TEST(Container, BorderSidesShiftTheChild) {
  Harness h;
  auto child = std::make_unique<Spacer>(Vec2{10, 10});
  Spacer* c = child.get();
  scene::Border border;
  border.width = 3;
  // Only the top side is switched on, so the width of 3 is added once, above the child.
  border.top = true;
  h.mount(Container(std::move(child)).with_margin(Edges::all(1)).with_padding(Edges::all(2)).with_border(border).finish());
  Vec2 size = h.frame(SizeConstraint::loose({100, 100}));
  // From the left: margin 1 + padding 2 = 3. From the top: margin 1 + border 3 + padding 2 = 6.
  // The far sides add 3 each, which gives 10 + 6 = 16 by 10 + 9 = 19.
  EXPECT_EQ(c->origin()->position, (Vec2{3, 6}));
  EXPECT_EQ(size, (Vec2{16, 19}));
  // The painted box leaves out the margin but includes border and padding.
  EXPECT_EQ(h.scene->layers()[0].rects[0].bounds, (Rect{{1, 1}, {15, 18}}));
}

TEST(MinSize, CentresTheChild) {
  Harness h;
  auto child = std::make_unique<Spacer>(Vec2{60, 20});
  Spacer* c = child.get();
  h.mount(std::make_unique<MinSize>(std::move(child)));
  EXPECT_EQ(h.frame({{100, 40}, {500, 500}}), (Vec2{100, 40}));
  // The child keeps its 60 × 20 and the spare 40 × 20 is halved on both sides.
  EXPECT_EQ(c->origin()->position, (Vec2{20, 10}));
}

TEST(SizeConstraintSwitch, ChoosesByMaximumAndCaches) {
  Harness h;
  auto* sw = h.mount(std::make_unique<SizeConstraintSwitch>(spacer(1, 1)));
  // The comparison is strict: a maximum of 599 picks this case, while 600 falls back to the
  // default child, reported as nullopt.
  sw->when({SizeConstraintSwitch::Condition::Kind::MaxWidthBelow, {600, 0}}, spacer(2, 2));
  h.frame(SizeConstraint::loose({599, 100}));
  EXPECT_EQ(sw->chosen_case(), 0u);
  h.frame(SizeConstraint::loose({600, 100}));
  EXPECT_EQ(sw->chosen_case(), std::nullopt);
  h.frame(SizeConstraint::loose({600, 100}));
  // Three frames but two evaluations, because the third repeats the constraint of the second.
  EXPECT_EQ(sw->evaluations(), 2);
}

TEST(Stack, PositionedChildrenAnchorToSavedPositionsOrHide) {
  Harness h;
  OffsetPositioning below;
  below.x.position_id = "anchor";
  below.x.bounds_mode = 4;
  below.x.bounds_reference = BoundsReference::AnchorBounds;
  below.y.position_id = "anchor";
  below.y.anchor_point = AnchorPoint::End;
  below.y.bounds_reference = BoundsReference::AnchorBounds;
  below.y.bounds_mode = 4;
  Stack st;
  st.child(spacer(300, 300)).positioned_child(spacer(50, 20), below);
  auto* stack = h.mount(std::make_unique<Stack>(std::move(st)));
  h.frame(SizeConstraint::loose({300, 300}));
  // A child whose anchor cannot be found is skipped for that frame, while the rest of the stack is
  // still laid out and painted.
  EXPECT_FALSE(stack->is_painted(1));  // no saved anchor yet
  // The anchor is saved between frames, so the next one can resolve it and show the child.
  h.positions.start_scope();
  h.positions.save_position("anchor", Rect{{100, 40}, {180, 60}});
  h.positions.end_scope();
  h.frame(SizeConstraint::loose({300, 300}));
  EXPECT_TRUE(stack->is_painted(1));
  // Each child is painted in its own layer above the previous.
  EXPECT_EQ(h.scene->layers().size(), 3u);
}

TEST(AxisPositioning, Table) {
  presenter::PositionCache positions;
  positions.start_scope();
  positions.save_position("a", Rect{{100, 0}, {180, 10}});
  positions.end_scope();
  struct Case {
    AxisPositioning p;
    float child;
    float expected;
  };
  // Passing nullopt as id leaves the axis without a saved anchor, so it is placed against the
  // parent instead.
  auto make = [](AnchorPoint anchor, ChildAlignment align, BoundsReference ref, std::uint8_t mode, float offset = 0,
                 bool fraction = false, std::optional<std::string> id = "a") {
    AxisPositioning p;
    p.position_id = id;
    p.anchor_point = anchor;
    p.child_alignment = align;
    p.bounds_reference = ref;
    p.bounds_mode = mode;
    p.offset = offset;
    p.offset_is_fraction = fraction;
    return p;
  };
  using A = AnchorPoint;
  using C = ChildAlignment;
  using R = BoundsReference;
  // The saved anchor spans 100 to 180. An end-aligned child of 30 therefore starts at 180 - 30 =
  // 150. The 900-wide child in a window of 800 starts at (800 - 900) / 2 = -50.
  const Case cases[] = {
      {make(A::Start, C::Start, R::AnchorBounds, 4), 30, 100},
      {make(A::End, C::End, R::AnchorBounds, 4), 30, 150},
      // A fraction of the anchor's slack: 0.5 * (200 - 50) on a 200-long anchor.
      {make(A::Start, C::Start, R::AnchorBounds, 1, 0.5f, true, std::nullopt), 50, 75},
      // Fit with a child wider than the window: centred in it.
      {make(A::Start, C::Start, R::ParentBounds, 0, 0, false, std::nullopt), 900, -50},
  };
  for (const Case& c : cases) {
    // The child is placed in a parent from 0 to 200 inside an 800-wide window.
    auto x = c.p.resolve(c.child, 0, 200, 800, positions, Axis::horizontal);
    ASSERT_TRUE(x);
    EXPECT_EQ(*x, c.expected);
  }
  // An unknown id gives an error that names it, not a fallback position, so callers have to check
  // the result first.
  AxisPositioning missing = make(A::Start, C::Start, R::AnchorBounds, 4, 0, false, "gone");
  EXPECT_EQ(missing.resolve(10, 0, 200, 800, positions, Axis::horizontal).error(),
            "Position not found for element with position_id gone");
  AxisPositioning limited = make(A::Start, C::Center, R::ParentBounds, 1, 0.3f, true, std::nullopt);
  // The centre sits at 0.3 × 400 = 120 from the near edge. A centred child can grow 120 to either
  // side of it, hence 240.
  EXPECT_FLOAT_EQ(limited.max_length(1000, 400, 800, positions, Axis::horizontal), 240);
}

TEST(OrderedList, Markers) {
  std::vector<std::uint64_t> counters;
  std::vector<std::string> markers;
  // The counters vector holds one number for each open level. Going back to level 0 continues with
  // 3 and closes the deeper levels, so the next visit to level 1 starts at "a" again.
  for (std::size_t level : {0, 0, 1, 1, 0, 1, 2, 2})
    markers.push_back(list::number_item(counters, level, std::nullopt).first);
  EXPECT_EQ(markers, (std::vector<std::string>{"1", "2", "a", "b", "3", "a", "i", "ii"}));
  counters.clear();
  // An explicit start counts only when the level is opened, which is why the vector was cleared
  // first.
  EXPECT_EQ(list::number_item(counters, 0, 5).first, "5");
  EXPECT_EQ(list::number_item(counters, 0, 9).first, "6");  // a start for an open level is ignored
  // Letters repeat instead of carrying: 27 is "aa", 78 = 3 × 26 is "zzz", and 79 begins again at
  // "a". Zero is shown like 1. The Roman results fit a cycle of 30, where 100 - 90 = 10 gives "x".
  const std::tuple<list::ListNumbering, std::uint64_t, const char*> table[] = {
      {list::ListNumbering::letters, 0, "a"},    {list::ListNumbering::letters, 27, "aa"},
      {list::ListNumbering::letters, 78, "zzz"}, {list::ListNumbering::letters, 79, "a"},
      {list::ListNumbering::roman, 4, "iv"},     {list::ListNumbering::roman, 14, "xiv"},
      {list::ListNumbering::roman, 30, "xxx"},   {list::ListNumbering::roman, 100, "x"},
  };
  for (auto [style, n, text] : table) EXPECT_EQ(list::item_marker(style, n), text) << n;
}

}  // namespace
}  // namespace kivoui::elements
