// The component kit built into real element frames: which style each state picks, the boxes and
// marks they draw, and what clicks do.
#include <gtest/gtest.h>

#include "elements/empty.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "ui_components/button.h"
#include "ui_components/checkbox.h"
#include "ui_components/component_harness.h"
#include "ui_components/keyboard_shortcut.h"
#include "ui_components/link.h"
#include "ui_components/radio_buttons.h"
#include "ui_components/styles.h"
#include "ui_components/switch.h"
#include "ui_components/text.h"
#include "ui_components/tooltip.h"

namespace kivoui::ui_components {
namespace {

using kivo_core::ui::style::Lengths;
using kivo_core::ui::style::PaintFill;
using elements::MouseState;
using elements::SizeConstraint;

// Sets the background alone, so a merge with this style leaves other members as they were.
UiComponentStyles filled(Color c) {
  UiComponentStyles s;
  s.background = PaintFill::solid(c);
  return s;
}

// The rects that draw something (containers record an empty one for hit testing).
std::vector<scene::SceneRect> drawn_rects(const testing::ComponentHarness& h) {
  // A rect counts as drawn if it has a background, or a border with at least one side and a width
  // above zero.
  std::vector<scene::SceneRect> out;
  for (const auto& r : h.rects())
    if (!std::holds_alternative<std::monostate>(r.background) || (r.border.any_side() && r.border.width > 0))
      out.push_back(r);
  return out;
}

// Tests find a part by its size alone, such as a 16 by 16 circle or its 8 by 8 dot, so the sizes
// within one frame must differ for parts that are to be told apart.
std::vector<scene::SceneRect> rects_of_size(const testing::ComponentHarness& h, Vec2 size) {
  std::vector<scene::SceneRect> out;
  for (const auto& r : drawn_rects(h))
    if (std::abs(r.bounds.width() - size.x) < 0.01f && std::abs(r.bounds.height() - size.y) < 0.01f) out.push_back(r);
  // Left to right, whatever layer each was drawn in.
  std::ranges::stable_sort(out, {}, [](const scene::SceneRect& r) { return r.bounds.min.x; });
  return out;
}

// A solid box of exact size that rects_of_size can find again.
elements::ElementPtr block(Vec2 size, Color c) {
  auto rect = std::make_unique<elements::rect::Rect>();
  rect->with_background(c);
  return exactly(std::move(rect), size);
}

TEST(ComponentStyles, MergeTakesEachSetMemberWholeAndKeepsTheRest) {
  UiComponentStyles base = filled({1, 1, 1, 255});
  base.padding = Lengths{1, 2, 3, 4};
  base.font_size = 12;
  UiComponentStyles over;
  over.padding = Lengths{0, 0, 9, 0};
  over.background = PaintFill::none();
  over.font_weight = kivo_core::ui::style::Weight::bold;

  // An empty style changes nothing, whichever side of the merge it is on.
  EXPECT_EQ(base.merge({}), base);
  EXPECT_EQ(UiComponentStyles{}.merge(over), over);
  const auto merged = base.merge(over);
  EXPECT_EQ(merged.padding, over.padding);  // all four sides, zeros included
  EXPECT_EQ(merged.background, PaintFill::none());
  EXPECT_EQ(merged.font_size, 12.0f);
  EXPECT_EQ(merged.font_weight, kivo_core::ui::style::Weight::bold);
  // None is a set value that removes a background during a merge, whereas an unset one lets the
  // base show through.
  EXPECT_NE(UiComponentStyles{}.background, std::optional(PaintFill::none()));  // unset is not None
}

TEST(ComponentStyles, ContainersGetTheSidesByNameAndUnsetCorners) {
  // Four different numbers reveal a copy made by position: Lengths lists bottom second, while the
  // container's edges are checked by name.
  const auto edges = container_edges(Lengths{.top = 1, .bottom = 2, .left = 3, .right = 4});
  EXPECT_EQ(edges.top, 1);
  EXPECT_EQ(edges.left, 3);
  EXPECT_EQ(edges.bottom, 2);
  EXPECT_EQ(edges.right, 4);
  for (const auto& corner : scene_corners(std::nullopt)) EXPECT_EQ(corner.kind, scene::CornerRadius::Kind::unset);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(scene_fill(std::nullopt)));
  // The percentage is taken of the shorter side: 50% of 20 is 10 for the square, and the 40 by 20
  // box gives 10 too, not 20.
  EXPECT_EQ(scene::CornerRadius::percentage(50).resolve({20, 20}), 10);
  EXPECT_EQ(scene::CornerRadius::percentage(50).resolve({40, 20}), 10);
}

// Each state has its own red value, so the colour read back tells which style the button picked.
class ButtonStates : public ::testing::Test {
 protected:
  static constexpr Color plain{1, 0, 0, 255}, hovered{2, 0, 0, 255}, clicked{3, 0, 0, 255}, disabled{4, 0, 0, 255},
                         active{5, 0, 0, 255};
  // Leaves the active style unset on purpose, because one case checks what an active button falls
  // back to.
  static Button button() {
    Button b(ButtonContent{ButtonContent::Empty{}}, {}, filled(plain));
    b.with_hovered_styles(filled(hovered)).with_disabled_styles(filled(disabled)).with_clicked_styles(filled(clicked));
    return b;
  }
  static Color picked(const Button& b, bool over, bool pressed) {
    MouseState m;
    m.is_mouse_over = over;
    if (pressed) m.pending_press = 1;
    // Reads the colour straight from the chosen style without building a frame. The background
    // must be set and solid, or this access fails.
    return std::get<PaintFill::Solid>(b.style_for(m).background->value).color;
  }
};

TEST_F(ButtonStates, DisabledBeatsActiveBeatsPressBeatsHover) {
  EXPECT_EQ(picked(button(), false, false), plain);
  EXPECT_EQ(picked(button(), true, false), hovered);
  EXPECT_EQ(picked(button(), true, true), clicked);
  EXPECT_EQ(picked(button(), false, true), plain);  // pressed, then dragged off
  EXPECT_EQ(picked(std::move(button().active()), false, false), clicked);  // no active style: looks pressed
  EXPECT_EQ(picked(std::move(button().active().with_active_styles(filled(active))), true, true), active);
  EXPECT_EQ(picked(std::move(button().active().disabled()), true, true), disabled);
  // Without a disabled style the default is used, even under the pointer.
  EXPECT_EQ(picked(std::move(Button(ButtonContent{}, {}, filled(plain)).disabled()), true, false), plain);
}

TEST_F(ButtonStates, WithStyleSetsEveryStateFromTheDefaultItHadThen) {
  UiComponentStyles wide;
  wide.width = 50;
  Button b(ButtonContent{}, {}, filled(plain));
  b.with_style(wide);
  // None of these styles was given before with_style, so each must now exist, holding the new
  // width together with the background of the default.
  for (const auto* state : {&b.hovered_styles(), &b.clicked_styles(), &b.disabled_styles(), &b.active_styles()}) {
    ASSERT_TRUE(state->has_value());
    EXPECT_EQ((*state)->width, 50.0f);
    EXPECT_EQ((*state)->background, filled(plain).background);
  }
  b.with_style(filled(active));
  // A later call reaches the state styles as well, so the hover background does not stay at the
  // plain colour from the first call.
  EXPECT_EQ(b.hovered_styles()->background, filled(active).background);
}

TEST(ButtonRender, AWidthFixesTheBoxAndTheTooltipSitsFourPixelsAboveOrBelow) {
  for (bool below : {false, true}) {
    testing::ComponentHarness h;
    elements::MouseStateHandle mouse;
    // Hover is set before mounting, so the tooltip is already part of the first frame.
    mouse.with([](MouseState& m) { m.is_hovered = true; });
    UiComponentStyles style = filled({7, 7, 7, 255});
    style.width = 120;
    style.padding = Lengths::uniform(4);
    // Counts calls of the tooltip builder; one frame must build it exactly once.
    int built = 0;
    Button b(ButtonContent{}, mouse, style);
    b.with_tooltip_below(below).with_tooltip([&] {
      ++built;
      return block({30, 10}, {9, 9, 9, 255});
    });
    h.mount(std::move(b).build().finish());
    h.frame(SizeConstraint::loose({500, 100}), {100, 100});
    EXPECT_EQ(built, 1);
    ASSERT_EQ(rects_of_size(h, {120, 8}).size(), 1u) << "the width fixes the box; the height is the content's";
    auto tip = rects_of_size(h, {30, 10});
    ASSERT_EQ(tip.size(), 1u);
    // The box starts at 100, 100 and is 120 by 8, the 8 being two paddings of 4 around empty
    // content. Centring a tip 30 wide gives x = 100 + (120 - 30) / 2 = 145. Below, y is 100 + 8 +
    // 4 = 112; above, it is 100 - 4 - 10 = 86.
    EXPECT_EQ(tip[0].bounds.min, (Vec2{145, below ? 112.0f : 86.0f}));
  }
}

TEST(ButtonRender, TextWithIconPutsTheSpacingBeforeTheSecondItem) {
  testing::ComponentHarness h;
  UiComponentStyles style;
  style.font_family = h.hack;
  style.font_size = 10;
  // The final true puts the label first, so the icon is the second item and the 8 of spacing comes
  // before it.
  ButtonContent::TextWithIcon content{{"bundled/svg/check.svg", Color::white()}, "Go", {12, 12}, 8, true};
  h.mount(Button(ButtonContent{std::move(content)}, {}, style).build().finish());
  h.frame(SizeConstraint::loose({500, 100}));
  ASSERT_EQ(h.scene->layers().front().icons.size(), 1u);
  // This is the position of the last glyph, before its own advance, so the icon must start more
  // than 8 beyond it.
  const float label_end = h.glyphs().back().position.x;
  EXPECT_GT(h.scene->layers().front().icons[0].bounds.min.x, label_end + 8);
}

TEST(ComponentText, UnsetColourIsOpaqueWhiteAndTheMarginMovesTheText) {
  testing::ComponentHarness h;
  UiComponentStyles style;
  style.font_family = h.hack;
  style.font_size = 12;
  h.mount(Text::styled("ab", style).build());
  h.frame(SizeConstraint::loose({500, 100}));
  // A copy, since mounting the second text replaces the scene it came from.
  const auto plain = h.glyphs().front();
  EXPECT_EQ(plain.color, Color::white());

  style.margin = Lengths{.top = 2, .bottom = 0, .left = 8, .right = 0};
  h.mount(Text::styled("ab", style).build());
  h.frame(SizeConstraint::loose({500, 100}));
  // The same glyph moves by exactly the left and top margins, so comparing positions needs no
  // knowledge of the font's metrics.
  EXPECT_EQ(h.glyphs().front().position - plain.position, (Vec2{8, 2}));
}

TEST(ComponentTextDeathTest, NoFontFamilyStops) {
  EXPECT_DEATH((void)Text::styled("x", {}).build(), "font family");
}

TEST(TooltipComponent, UnsetColourIsInvisibleAndTheSecondaryTextIsDimmedBlackOnOneLine) {
  testing::ComponentHarness h;
  UiComponentStyles style;
  style.font_family = h.hack;
  style.font_size = 10;
  const std::string long_text = "a tooltip text long enough to wrap";
  Tooltip tip{style, long_text, "Ctrl K"};
  h.mount(tip.build());
  // A width of 80 is too narrow for the text on one line, which makes the wrapping of the two
  // builds differ.
  h.frame(SizeConstraint::loose({80, 200}));
  const auto wrapped = h.glyphs();
  // With no colour in the style the text is still laid out and recorded, only with zero alpha.
  EXPECT_EQ(wrapped.front().color.a, 0);
  EXPECT_NE(wrapped.front().position.y, wrapped.back().position.y) << "build wraps";

  h.mount(tip.build_with_secondary_text());
  h.frame(SizeConstraint::loose({80, 200}));
  const auto row = h.glyphs();
  EXPECT_EQ(row.front().position.y, row.back().position.y) << "neither text wraps";
  // The last glyph belongs to the secondary text: black at alpha 102, which is 40% of 255.
  EXPECT_EQ(row.back().color, (Color{0, 0, 0, 102}));
}

TEST(KeyboardShortcutChip, NamesPaddingAndSquareCaps) {
  testing::ComponentHarness h;
  UiComponentStyles style = filled({1, 1, 1, 255});
  style.font_family = h.hack;
  style.font_size = 10;
  // Mounts a new chip for each key and measures its first drawn rect. The style is captured by
  // reference, with no height set yet.
  auto width_of = [&](const char* keystroke) {
    h.mount(KeyboardShortcut(*keymap::Keystroke::parse(keystroke), style).build());
    h.frame(SizeConstraint::loose({800, 100}));
    return drawn_rects(h).front().bounds.width();
  };
  const float letter = width_of("a");
  // Hack is monospaced, so "tab" takes three letter widths plus 4 + 4 of padding.
  EXPECT_NEAR(width_of("tab"), 3 * letter + 8, 0.01) << "a word gets 4 on either side, a letter none";

  style.height = 20;
  h.mount(KeyboardShortcut(*keymap::Keystroke::parse("a"), style).build());
  h.frame(SizeConstraint::loose({800, 100}));
  // With a height of 20 a single letter's chip widens to a square.
  EXPECT_EQ(drawn_rects(h).front().bounds.size(), (Vec2{20, 20}));

  auto upper = KeyboardShortcut(*keymap::Keystroke::parse("a"), style).with_uppercase_key_names();
  struct Case {
    keymap::ShortcutPart part;
    const char* shown;
  };
  // A key can come as a name or as the character itself, as the tab does here. The cmd part
  // carries no key text, so its name depends on the kind alone.
  for (const auto& c : {Case{{keymap::ShortcutPart::Kind::key, "escape"}, "ESC"},
                        Case{{keymap::ShortcutPart::Kind::key, "\t"}, "TAB"},
                        Case{{keymap::ShortcutPart::Kind::key, "a"}, "A"},
                        Case{{keymap::ShortcutPart::Kind::key, "up"}, "↑"},
                        Case{{keymap::ShortcutPart::Kind::cmd, ""}, "LOGO"}})
    EXPECT_EQ(upper.display_name(c.part), c.shown);
}

// The mouse handles and the selection live in the fixture, so a group built for a second render
// carries on from the first. Selection changes are collected in changes for the tests to compare.
class RadioGroup : public ::testing::Test {
 protected:
  testing::ComponentHarness h;
  std::vector<elements::MouseStateHandle> mice{3};
  RadioButtonsState state;
  std::vector<std::optional<std::size_t>> changes;

  // Border colours differ between normal, selected and disabled options. Each call makes a new
  // group over the same state, and construction may itself alter that state.
  RadioButtons group(std::optional<std::size_t> default_selection, bool middle_disabled = false) {
    UiComponentStyles style;
    style.font_family = h.hack;
    style.font_size = 10;
    style.border_color = PaintFill::solid({80, 80, 80, 255});
    UiComponentStyles selected = filled({0, 200, 0, 255});
    selected.border_color = PaintFill::solid({0, 200, 0, 255});
    UiComponentStyles disabled;
    disabled.border_color = PaintFill::solid({40, 40, 40, 255});
    return RadioButtons(mice, {{"One"}, {"Two", middle_disabled}, {"Three"}}, state, default_selection, style, selected,
                        disabled, false)
        .with_circle_size(16)
        .on_change([this](std::optional<std::size_t> s) { changes.push_back(s); });
  }
  void render(RadioButtons g) {
    h.mount(std::move(g).build());
    h.frame(SizeConstraint::loose({800, 100}));
  }
  // Press and release land on the same point, and both are needed for a click.
  void click(Vec2 at) {
    h.send(event::LeftMouseDown{at, {}});
    h.send(event::LeftMouseUp{at, {}});
  }
};

TEST_F(RadioGroup, ConstructionKeepsOnlyAnEnabledOptionAsTheSelection) {
  // The default names the disabled middle option, so it is not stored as current, though
  // displayed() still answers with it.
  render(group(1, true));
  EXPECT_EQ(state.get().current, std::nullopt);
  EXPECT_EQ(state.get().displayed(), 1u);  // shown all the same
  // A new state keeps the second case independent of the first.
  state = RadioButtonsState{};
  render(group(5));
  EXPECT_EQ(state.get().current, std::nullopt);
  // Index 5 matches none of the three options, so no dot is drawn.
  EXPECT_TRUE(rects_of_size(h, {8, 8}).empty());
}

TEST_F(RadioGroup, TheFirstOptionSitsFlushAndTheSelectedOneHasADot) {
  render(group(0));
  auto circles = rects_of_size(h, {16, 16});
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_EQ(circles[0].bounds.min, (Vec2{0, 4}));  // no leading margin or padding, 2 + 2 above
  auto dot = rects_of_size(h, {8, 8});
  ASSERT_EQ(dot.size(), 1u);
  // The dot is centred in its circle: (16 - 8) / 2 = 4 in from each side, giving x = 0 + 4 and y =
  // 4 + 4.
  EXPECT_EQ(dot[0].bounds.min, (Vec2{4, 8}));
  EXPECT_EQ(std::get<Color>(dot[0].background), (Color{0, 200, 0, 255}));
}

TEST_F(RadioGroup, ClicksSelectDeselectAndSkipDisabledOptions) {
  render(group(0, true));
  const auto circles = rects_of_size(h, {16, 16});
  ASSERT_EQ(circles.size(), 3u);
  // Half of 16 added to the corner aims at the circle's centre.
  click(circles[2].bounds.min + Vec2{8, 8});
  EXPECT_EQ(state.get().current, 2u);
  click(circles[1].bounds.min + Vec2{8, 8});  // disabled
  EXPECT_EQ(state.get().current, 2u);
  // The rebuilt group still has option 2 selected, so the next click on it clears the selection
  // instead of choosing it again.
  render(group(0, true).deselectable());
  click(circles[2].bounds.min + Vec2{8, 8});
  // The click on the disabled option left no entry: the list holds the choice of 2 and then the
  // clearing.
  EXPECT_EQ(changes, (std::vector<std::optional<std::size_t>>{2u, std::nullopt}));
  EXPECT_EQ(state.get().displayed(), 0u);  // the default shows again
}

TEST(SwitchComponent, DefaultTrackKnobRingAndLabelOffset) {
  testing::ComponentHarness h;
  auto render = [&](Switch s) {
    h.mount(std::move(s).build().finish());
    h.frame(SizeConstraint::loose({800, 100}));
  };
  render(Switch{});
  auto track = rects_of_size(h, {36, 18});
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(std::get<Color>(track[0].background), (Color{170, 170, 170, 255}));
  // The knob is as wide as the track is high, so size alone separates the two.
  auto knob = rects_of_size(h, {18, 18});
  ASSERT_EQ(knob.size(), 1u);
  EXPECT_EQ(knob[0].bounds.min, (Vec2{0, 0}));
  EXPECT_EQ(std::get<Color>(knob[0].background), Color::white());

  Switch on;
  on.checked = true;
  on.hover_halo_size = 8;
  // The halo is only drawn with the pointer over the knob, so that state is set before the switch
  // is built.
  on.knob_mouse_state.with([](MouseState& m) { m.is_mouse_over = true; });
  render(std::move(on));
  // When on, the knob sits at the right end: 36 - 18 = 18.
  EXPECT_EQ(rects_of_size(h, {18, 18}).at(0).bounds.min, (Vec2{18, 0}));
  // The ring is 18 + 8 = 26 across and shares the knob's centre, so it starts 4 further left and 4
  // higher: 18 - 4 = 14 and 0 - 4 = -4.
  EXPECT_EQ(rects_of_size(h, {26, 26}).at(0).bounds.min, (Vec2{14, -4}));

  // The offset follows the base style's font size, not the label's own 10: (18 - 14) / 2 = 2, and
  // with the size unset it is half of 18, or 9.
  for (auto [font, offset] : {std::pair{std::optional<float>(14), 2.0f}, std::pair{std::optional<float>(), 9.0f}}) {
    Switch labelled;
    labelled.base_style.font_size = font;
    labelled.label = Text{"Dim", h.hack, 10};
    render(std::move(labelled));
    EXPECT_EQ(rects_of_size(h, {36, 18}).at(0).bounds.min.y, offset);
  }
}

TEST(CheckboxComponent, TheBoxIsTheFontSizeAndTheCheckboxAlwaysTakesTwice) {
  testing::ComponentHarness h;
  // Builds a fresh checkbox with the same style for each call and returns the size of the frame,
  // so only the checked and hover states vary.
  auto render = [&](bool checked, bool over) {
    Checkbox box;
    box.default_style = filled({0, 0, 200, 255});
    box.default_style.font_size = 16;
    box.default_style.border_width = 1;
    box.default_style.border_color = PaintFill::solid({9, 9, 9, 255});
    box.check_icon = {"bundled/svg/check.svg", Color::white()};
    box.checked = checked;
    box.mouse_state.with([&](MouseState& m) { m.is_mouse_over = over; });
    h.mount(std::move(box).build().finish());
    return h.frame(SizeConstraint::loose({800, 100}));
  };
  EXPECT_EQ(render(false, false), (Vec2{32, 32}));
  auto unchecked = rects_of_size(h, {16, 16});
  ASSERT_EQ(unchecked.size(), 1u);
  // The 16 px box is centred in the 32 px checkbox: (32 - 16) / 2 = 8. The outer size is taken
  // even without hover, so the layout does not shift when the halo appears.
  EXPECT_EQ(unchecked[0].bounds.min, (Vec2{8, 8}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(unchecked[0].background)) << "an unchecked box is never filled";

  EXPECT_EQ(render(true, true), (Vec2{32, 32}));
  EXPECT_EQ(std::get<Color>(rects_of_size(h, {16, 16}).at(0).background), (Color{0, 0, 200, 255}));
  // The halo covers the whole checkbox, which is why it starts at the origin.
  auto halo = rects_of_size(h, {32, 32});
  ASSERT_EQ(halo.size(), 1u);
  EXPECT_EQ(halo[0].bounds.min, (Vec2{0, 0}));
  ASSERT_EQ(h.scene->layers().size() > 0, true);
  // The mark may be in any layer, so all are searched. Its size is the box less the border and the
  // gap on both sides: 16 - 2 * 1 - 2 * 1.5 = 11.
  bool mark = false;
  for (const auto& layer : h.scene->layers())
    for (const auto& icon : layer.icons) mark = mark || icon.bounds.size() == Vec2{11, 11};
  EXPECT_TRUE(mark) << "the mark keeps 1.5 px to the border";
}

TEST(LinkComponent, OpensItsUrlThenRunsItsCallbackAndReservesTheUnderline) {
  testing::ComponentHarness h;
  UiComponentStyles style;
  style.font_family = h.hack;
  style.font_size = 10;
  int calls = 0;
  // The border width serves as the underline's thickness; passing nothing gives the height of the
  // bare text to compare with.
  auto link = [&](std::optional<float> underline) {
    Link l;
    l.default_style = style;
    l.default_style.border_width = underline;
    l.text = "Learn more";
    l.href = "https://example.com/docs";
    l.callback = [&](elements::EventContext&) { ++calls; };
    h.mount(std::move(l).build());
    return h.frame(SizeConstraint::loose({800, 100}));
  };
  const Vec2 plain = link(std::nullopt);
  EXPECT_EQ(link(1.0f).y, plain.y + 1);
  // The underline is the bottom border of a box as wide as the text, and its thickness adds to the
  // height instead of covering the text.
  EXPECT_TRUE(rects_of_size(h, {plain.x, plain.y + 1}).front().border.bottom);
  // The link mounted last, the underlined one, receives this click.
  h.send(event::LeftMouseDown{{5, 5}, {}});
  h.send(event::LeftMouseUp{{5, 5}, {}});
  // The URL is read from the result of the release, the last event sent.
  EXPECT_EQ(h.last_result->urls_to_open, (std::vector<std::string>{"https://example.com/docs"}));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kivoui::ui_components
