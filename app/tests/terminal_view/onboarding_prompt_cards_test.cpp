// The onboarding prompt question's two cards as painted: which card's frame takes the accent,
// what the shell-prompt card shows with and without a captured prompt, and what a click on a
// card and on the bug-report link dispatch.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_context.h"
#include "terminal/view/block_onboarding/onboarding_prompt_block.h"
#include "terminal_view/view_harness.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::view::block_onboarding {
namespace {

using namespace kivoui;
using kivo_core::ui::color::Fill;

constexpr Color kAccent{0, 120, 255, 200};
// The outline: the foreground at 20 %.
constexpr Color kOutline{200, 200, 200, 51};
// Half the accent's alpha, as the theme's accent-button percentage says.
constexpr Color kAccentBorder{0, 120, 255, 100};
// The label colour: the main text (the foreground, on this dark background) at 90 %.
constexpr Color kLabel{200, 200, 200, 229};
constexpr float kLabelSize = 12;
// The built-in card is painted at x 0, the shell-prompt card right of it.
constexpr float kShellCardLeft = kPromptCardSize.x + 16;

std::size_t glyph_count(std::initializer_list<std::string_view> texts) {
  std::size_t n = 0;
  for (auto t : texts) n += t.size();
  return n;
}

struct Cards {
  view::testing::ViewHarness h;
  std::optional<core::ViewHandle<OnboardingPromptBlock>> view;

  explicit Cards(std::optional<std::string> ps1) {
    h.appearance.theme.accent = Fill::solid(kAccent);
    kivo_core::ui::theme::CustomDetails details;
    details.accent_button_opacity = 50;
    h.appearance.theme.details.value = details;
    OnboardingPromptStyle style{h.appearance, h.appearance.ui_font_family, 13, {}};
    h.t.update([&](core::AppContext& cx) {
      register_onboarding_prompt_block_actions(cx);
      view = cx.add_window<OnboardingPromptBlock>({}, [&](core::ViewContext&) {
                 return OnboardingPromptBlock(std::move(ps1), style);
               }).second;
    });
    paint();
  }
  const OnboardingPromptBlock& block() {
    return h.t.app->read(
        [&](const core::AppContext& cx) -> const OnboardingPromptBlock& { return cx.read_view(*view); });
  }
  // Wide enough for both cards side by side.
  void paint() {
    h.window = {1200, 600};
    h.mount(h.t.app->read([&](const core::AppContext& app) { return block().render(app); }));
    h.frame(elements::SizeConstraint::loose({1200, 600}), {0, 0});
  }
  // A pointer move, then the block drawn again as its hover asks.
  void hover(Vec2 point) {
    h.send(kivoui::testing::mouse_moved(point));
    paint();
  }
  // The border colours of the built-in card and of the shell-prompt card.
  std::pair<Color, Color> borders() const {
    std::vector<const scene::SceneRect*> cards;
    for (const auto& layer : h.scene->layers()) {
      for (const auto& r : layer.rects) {
        const Vec2 size = r.bounds.max - r.bounds.min;
        if (r.border.any_side() && size.x == kPromptCardSize.x && size.y == kPromptCardSize.y) cards.push_back(&r);
      }
    }
    EXPECT_EQ(cards.size(), 2u);
    if (cards.size() != 2) return {};
    std::ranges::sort(cards, {}, [](const scene::SceneRect* r) { return r->bounds.min.x; });
    return {std::get<Color>(cards[0]->border.fill), std::get<Color>(cards[1]->border.fill)};
  }
  // The block's actions a click at `point` dispatches, in order.
  std::vector<OnboardingPromptBlockAction> click(Vec2 point) {
    using namespace onboarding_prompt_action;
    h.send(kivoui::testing::mouse_down(point));
    h.send(kivoui::testing::mouse_up(point));
    std::vector<OnboardingPromptBlockAction> out;
    if (!h.last_result) return out;
    for (const auto& queued : h.last_result->actions) {
      if (const auto* a = dynamic_cast<const SelectPrompt*>(queued.action.get())) out.emplace_back(*a);
      if (const auto* a = dynamic_cast<const OpenLink*>(queued.action.get())) out.emplace_back(*a);
    }
    return out;
  }
  void apply(const OnboardingPromptBlockAction& action) {
    h.t.update([&](core::AppContext& cx) {
      cx.update_view(*view, [&](OnboardingPromptBlock& b, core::ViewContext& vc) { b.handle_action(action, vc); });
    });
  }
  std::vector<scene::Glyph> card_glyphs(bool shell_card) const {
    std::vector<scene::Glyph> out;
    for (const auto& g : h.glyphs())
      if ((g.position.x >= kShellCardLeft) == shell_card) out.push_back(g);
    return out;
  }
};

TEST(OnboardingPromptCards, TheAccentFramesTheHoveredCardAndThePickedOne) {
  Cards c(std::nullopt);
  const Vec2 on_built_in{400, 10}, on_shell{kShellCardLeft + 400, 10}, outside{600, 300};
  EXPECT_EQ(c.borders(), std::pair(kOutline, kOutline));
  // Before any choice only the card under the pointer is marked.
  c.hover(on_shell);
  EXPECT_EQ(c.borders(), std::pair(kOutline, kAccentBorder));
  c.hover(on_built_in);
  EXPECT_EQ(c.borders(), std::pair(kAccentBorder, kOutline));
  c.hover(outside);
  EXPECT_EQ(c.borders(), std::pair(kOutline, kOutline));

  // A click on a card picks it; the picked card stays marked without the pointer.
  using onboarding_prompt_action::SelectPrompt;
  const auto picked = c.click(on_shell);
  ASSERT_EQ(picked.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<SelectPrompt>(picked[0]));
  EXPECT_FALSE(std::get<SelectPrompt>(picked[0]).built_in);
  c.apply(picked[0]);
  EXPECT_EQ(c.block().selected_choice(), false);
  c.hover(outside);
  EXPECT_EQ(c.borders(), std::pair(kOutline, kAccentBorder));
  c.hover(on_built_in);
  EXPECT_EQ(c.borders(), std::pair(kAccentBorder, kAccentBorder));

  const auto other = c.click(on_built_in);
  ASSERT_EQ(other.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<SelectPrompt>(other[0]));
  c.apply(other[0]);
  EXPECT_EQ(c.block().selected_choice(), true);
  c.hover(outside);
  EXPECT_EQ(c.borders(), std::pair(kAccentBorder, kOutline));
}

TEST(OnboardingPromptCards, TheShellCardShowsTheCapturedPromptOrSaysThereIsNone) {
  const auto label_glyphs = [](const std::vector<scene::Glyph>& glyphs) {
    return std::ranges::count_if(
        glyphs, [](const scene::Glyph& g) { return g.color == kLabel && g.glyph_key.font_size == kLabelSize; });
  };
  const auto hint_glyphs = [](const std::vector<scene::Glyph>& glyphs) {
    return static_cast<std::size_t>(std::ranges::count_if(glyphs, [](const scene::Glyph& g) {
      return g.color == Color{200, 200, 200, 137};  // 60 % of the label's alpha
    }));
  };
  {
    Cards c(std::nullopt);
    // Beside it, the built-in card: its sample prompt and where to change it.
    const auto built_in = c.card_glyphs(false);
    EXPECT_EQ(built_in.size(), glyph_count({"Kivo prompt", "(myenv) ~/myproject git:(main)+2" /* ± is one glyph */,
                                            "Customizable in appearance settings."}));
    EXPECT_EQ(hint_glyphs(built_in), glyph_count({"Customizable in appearance settings."}));
    const auto glyphs = c.card_glyphs(true);
    EXPECT_EQ(glyphs.size(),
              glyph_count({"Shell prompt (PS1)", "No existing prompt.", "Look incorrect? ", "Let us know."}));
    EXPECT_EQ(label_glyphs(glyphs), glyph_count({"Shell prompt (PS1)", "No existing prompt."}))
        << "the missing prompt is told in the label's style";
  }
  Cards c(std::string("me@box:~$"));
  const auto glyphs = c.card_glyphs(true);
  EXPECT_EQ(glyphs.size(), glyph_count({"Shell prompt (PS1)", "me@box:~$", "Look incorrect? ", "Let us know."}));
  EXPECT_EQ(label_glyphs(glyphs), glyph_count({"Shell prompt (PS1)"})) << "the prompt is in the terminal's size";
  EXPECT_EQ(hint_glyphs(glyphs), glyph_count({"Look incorrect? "}));
}

TEST(OnboardingPromptCards, TheLinkAsksForTheBugReportFormAndPicksNoCard) {
  Cards c(std::nullopt);
  // The link ends the shell card's last line.
  const auto glyphs = c.card_glyphs(true);
  const auto last =
      std::ranges::max_element(glyphs, {}, [](const scene::Glyph& g) { return std::pair(g.position.y, g.position.x); });
  ASSERT_NE(last, glyphs.end());
  const Vec2 on_link{last->position.x + 2, last->position.y - 3};
  c.hover(on_link);
  const auto dispatched = c.click(on_link);
  ASSERT_EQ(dispatched.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<onboarding_prompt_action::OpenLink>(dispatched[0]));
  EXPECT_EQ(std::get<onboarding_prompt_action::OpenLink>(dispatched[0]).url,
            "https://kivo.dev/issues/new?assignees=&labels=Bug&projects=&template=01_bug_report.yml");
}

}  // namespace
}  // namespace kivo::terminal::view::block_onboarding
