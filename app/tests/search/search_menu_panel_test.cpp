// The search menus' panel: the message box heights, the results box's three states and the
// panel's width cap.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/empty.h"
#include "search/search_menu_panel.h"
#include "support/hack_font.h"

namespace kivo::search {
namespace {

using namespace kivoui;

TEST(SearchMenuPanel, TheNoResultsBoxIsSizedPerMenu) {
  EXPECT_NEAR(no_results_height(SearchMenuKind::ExternalSecrets, 13, 1.2f), 23.8f, 1e-4);
  EXPECT_NEAR(no_results_height(SearchMenuKind::Embeddings, 13, 1.2f), 32.2f, 1e-4);
}

struct Panel {
  kivoui::testing::Harness h;
  std::optional<kivo_core::ui::appearance::Appearance> appearance;
  std::vector<std::size_t> rendered;

  Panel() {
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = Color{220, 220, 220, 255};
    theme.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
    kivo_core::ui::appearance::Fonts fonts;
    h.t.update([&](core::AppContext& cx) {
      fonts.ui_font_family = test::load_hack_family(cx);
    });
    appearance.emplace(theme, fonts, 1.2f);
  }
  Vec2 frame(std::optional<std::size_t> results, float query_width = 300) {
    SearchMenuPanel panel;
    panel.query_editor = std::make_unique<elements::Spacer>(Vec2{query_width, 30});
    panel.result_count = results;
    panel.render_row = [this](std::size_t i, std::size_t, std::size_t) {
      rendered.push_back(i);
      return std::make_unique<elements::Spacer>(Vec2{300, 20});
    };
    h.mount(render_search_menu_panel(std::move(panel), SearchMenuKind::ExternalSecrets, *appearance));
    return h.frame(elements::SizeConstraint::loose({800, 2000}));
  }
};

TEST(SearchMenuPanel, TheResultsBoxIsEmptyUntilASearchCompletesThenSaysSoOrLists) {
  Panel p;
  const float before = p.frame(std::nullopt).y;
  // No result: the message box, its bottom margin of 6 and the padding of 6 above it.
  EXPECT_NEAR(p.frame(0).y - before, 23.8f + 6 + 6, 1e-3);
  EXPECT_TRUE(p.rendered.empty());
  // One result: one row of the menu's renderer.
  EXPECT_NEAR(p.frame(1).y - before, 20, 1e-3);
  EXPECT_EQ(p.rendered, (std::vector<std::size_t>{0}));
  // A long list stops at 450 and scrolls.
  EXPECT_NEAR(p.frame(100).y - before, kSearchMenuMaxListHeight, 1e-3);
}

TEST(SearchMenuPanel, ThePanelIsNeverWiderThanItsCap) {
  Panel p;
  EXPECT_LE(p.frame(std::nullopt, 900).x, kSearchMenuMaxWidth);
}

}  // namespace
}  // namespace kivo::search
