// Wrapper layout rules, the stack's part in text selection and the small text and scene helpers
// that components use.
#include <gtest/gtest.h>

#include "element_harness.h"
#include "fixed_advance_layout.h"
#include "platform/test_window.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "scene/scene.h"

namespace kivoui::elements {
namespace {

using testing::Harness;

// Records the constraint it is laid out with.
class Probe : public ElementBase {
 public:
  explicit Probe(SizeConstraint* seen) : seen_(seen) {}
  // Takes the smallest size offered and writes the constraint through the test's pointer, which
  // must stay valid through the frame.
  Vec2 layout(const SizeConstraint& c, LayoutContext&, const AppContext&) override {
    *seen_ = c;
    size_ = c.min;
    return c.min;
  }
  void paint(Vec2, PaintContext&, const AppContext&) override {}

 private:
  SizeConstraint* seen_;
};

// The maxima are combined first, and the larger minimum is then cut down to them. In the second
// case the box wants at least 50 but only 30 is offered, so the child gets exactly 30.
TEST(ConstrainedBox, NarrowsTheIncomingConstraintAndItsMaximaWin) {
  struct Case {
    SizeConstraint box, offered, child;
  };
  const Case cases[] = {
      {{{50, 0}, {100, 40}}, {{0, 0}, {200, 30}}, {{50, 0}, {100, 30}}},
      {{{50, 0}, {100, 40}}, {{0, 0}, {30, 30}}, {{30, 0}, {30, 30}}},
      {{{0, 0}, {100, 40}}, {{120, 0}, {200, 50}}, {{100, 0}, {100, 40}}},  // the box's maximum beats the minimum
  };
  for (const auto& c : cases) {
    Harness h;
    SizeConstraint seen;
    h.mount(std::make_unique<ConstrainedBox>(std::make_unique<Probe>(&seen), c.box));
    h.frame(c.offered);
    EXPECT_EQ(seen, c.child);
  }
}

// Without a precision, trailing zeros are dropped; with one, both numbers use it, so 100 becomes
// "100.0".
TEST(Vec2Text, ShortestFormOrTheRequestedPrecision) {
  EXPECT_EQ(to_string(Vec2{100, 20}), "100x20");
  EXPECT_EQ(to_string(Vec2{100, 20.5f}), "100x20.5");
  EXPECT_EQ(to_string(Vec2{100, 20.5f}, 1), "100.0x20.5");
}

// Offsets count bytes and the end is exclusive. The "é" takes two bytes in UTF-8, so 1 to 3 covers
// it whole.
TEST(TextElement, ReplacesAByteRangeOnCharacterBoundaries) {
  Text text("abc", 1, 10);
  text.replace_text_range(1, 2, "XY");
  EXPECT_EQ(text.text(), "aXYc");
  Text accented("héllo", 1, 10);
  accented.replace_text_range(1, 3, "e");
  EXPECT_EQ(accented.text(), "hello");
}

// Byte 2 is the second byte of "é". A reversed range fails the same check, even though 3 and 1 are
// both boundaries.
TEST(TextElementDeathTest, ARangeInsideACharacterStops) {
  Text text("héllo", 1, 10);
  EXPECT_DEATH(text.replace_text_range(2, 3, "x"), "character boundaries");
  EXPECT_DEATH(text.replace_text_range(3, 1, "x"), "character boundaries");
}

// An empty entry means "keep the rectangle's own corner", here 2 points. A set one replaces the
// value together with its unit, as the 50 percent does.
TEST(SceneRects, CornerOverridesLeaveUnsetCornersAlone) {
  scene::SceneRect rect;
  rect.corner_radius.fill(scene::CornerRadius::points(2));
  const scene::CornerRadii radii{scene::CornerRadius::percentage(50), {}, {}, scene::CornerRadius::points(7)};
  const auto out = scene::Scene::rect_with_corner_radius(rect, radii);
  EXPECT_EQ(out.corner_radius[0], scene::CornerRadius::percentage(50));
  EXPECT_EQ(out.corner_radius[1], scene::CornerRadius::points(2));
  EXPECT_EQ(out.corner_radius[3], scene::CornerRadius::points(7));
}

TEST(StackSelection, ConcatenatesLayersAndAsksThemInOrder) {
  Harness h;
  core::AppOptions options;
  options.window_system = std::make_unique<platform::TestWindowSystem>();
  options.text_layout = std::make_shared<testing::FixedAdvanceLayout>();
  options.background_threads = 1;
  // The app is replaced before anything is mounted, so the texts are shaped at 10 points per
  // character.
  h.t.app = std::make_unique<core::App>(std::move(options));
  Stack stack;
  stack.child(std::make_unique<Text>(Text("under", 1, 10).with_selectable(true, Color::black())));
  stack.child(std::make_unique<Text>(Text("over", 1, 10)));  // not selectable: skipped
  stack.child(std::make_unique<Text>(Text("top", 1, 10).with_selectable(true, Color::black())));
  auto* root = h.mount(stack.finish());
  h.frame(SizeConstraint::loose({300, 100}));
  // The stack itself is the selectable element: it answers for its children and does not hand out
  // one of them.
  ASSERT_EQ(root->as_selectable(), dynamic_cast<SelectableElement*>(root));
  // The end at x = 200 lies past both selectable texts, which are 50 and 30 points wide, so both
  // are selected in full.
  const Selection all{{0, 5}, {200, 5}, true};
  EXPECT_EQ(root->as_selectable()->selection_rects(all).size(), 2u);
  auto fragments = root->as_selectable()->selected_text(all.start, all.end, true);
  ASSERT_TRUE(fragments);
  // The children's fragments stay separate and follow child order.
  ASSERT_EQ(fragments->size(), 2u);
  EXPECT_EQ((*fragments)[0].text, "under");
  EXPECT_EQ((*fragments)[1].text, "top");
  // Both points lie on "under", so the first child can already order them.
  EXPECT_EQ(root->as_selectable()->order_points({5, 5}, {20, 5}), PointOrder::before);
}

}  // namespace
}  // namespace kivoui::elements
