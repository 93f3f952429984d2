// The settings page body: title, category headers and dividers between categories, hidden
// widgets left out, the 800 cap with its padding, and the narrow pane's two-way scrolling.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "settings_view/page_body.h"
#include "support/hack_font.h"

namespace kivo::settings_view {
namespace {

using namespace kivoui;

// A widget of a fixed size that counts its renders.
class Block : public SettingsWidget {
 public:
  Block(Vec2 size, bool shown, int* renders) : size_(size), shown_(shown), renders_(renders) {}
  std::string_view search_terms() const override { return "block"; }
  bool should_render(const core::AppContext&) const override { return shown_; }
  elements::ElementPtr render(const kivo_core::ui::appearance::Appearance&, const core::AppContext&) const override {
    ++*renders_;
    elements::Container box(std::make_unique<elements::Spacer>(size_));
    box.with_background(scene::Fill(Color{1, 2, 3, 255}));
    return box.finish();
  }

 private:
  Vec2 size_;
  bool shown_;
  int* renders_;
};

struct Page {
  kivoui::testing::Harness h;
  std::optional<kivo_core::ui::appearance::Appearance> appearance;
  int renders = 0;

  Page() {
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = Color{220, 220, 220, 255};
    theme.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
    kivo_core::ui::appearance::Fonts fonts;
    h.t.update([&](core::AppContext& cx) {
      fonts.ui_font_family = test::load_hack_family(cx);
    });
    appearance.emplace(theme, fonts, 1.2f);
  }
  std::unique_ptr<SettingsWidget> widget(bool shown = true, Vec2 size = {300, 40}) {
    return std::make_unique<Block>(size, shown, &renders);
  }
  SettingsCategory category(std::string title, std::vector<bool> shown) {
    SettingsCategory c;
    c.title = std::move(title);
    for (bool s : shown) c.widgets.push_back(widget(s));
    return c;
  }
  Vec2 frame(const SettingsPage& page, Vec2 pane = {1000, 800}, bool scrolled = false) {
    h.mount(h.t.app->read([&](const core::AppContext& app) {
      return scrolled ? render_settings_page(page, *appearance, app) : build_page_body(page, *appearance, app);
    }));
    return h.frame(elements::SizeConstraint::loose(pane));
  }
  // Where the last frame drew the (first) widget.
  std::optional<Rect> widget_rect() const {
    for (const auto& layer : h.scene->layers()) {
      for (const auto& r : layer.rects) {
        if (r.background == scene::Fill(Color{1, 2, 3, 255})) return r.bounds;
      }
    }
    return std::nullopt;
  }
  // Dividers are the only rects with a bottom border alone.
  std::size_t dividers() const {
    std::size_t n = 0;
    for (const auto& layer : h.scene->layers()) {
      for (const auto& r : layer.rects) n += r.border.bottom && !r.border.top && !r.border.left;
    }
    return n;
  }
};

TEST(SettingsPageBody, CategoriesAreDividedButNotAfterTheLastAndHiddenWidgetsAreNotRendered) {
  Page p;
  SettingsPage three;
  three.content = SettingsPage::Categories{};
  auto& categories = std::get<SettingsPage::Categories>(three.content).categories;
  categories.push_back(p.category("General", {true, false}));
  categories.push_back(p.category("", {true}));  // no header, still divided from the next
  categories.push_back(p.category("Other", {false}));
  p.frame(three);
  EXPECT_EQ(p.dividers(), 2u);
  EXPECT_EQ(p.renders, 2);

  SettingsPage one;
  one.content = SettingsPage::Categories{};
  std::get<SettingsPage::Categories>(one.content).categories.push_back(p.category("General", {true}));
  p.frame(one);
  EXPECT_EQ(p.dividers(), 0u);
}

TEST(SettingsPageBody, ASingleWidgetStandsAloneInsideThePaddingAndTheContentStaysWithin800) {
  Page p;
  SettingsPage single;
  single.content = SettingsPage::SingleWidget{p.widget(true, {300, 40})};
  // The widget's own element, aligned top-centre, with 28 around it.
  p.frame(single, {1000, 800});
  const auto drawn = p.widget_rect();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->size(), (Vec2{300, 40}));
  EXPECT_EQ(drawn->min, (Vec2{(1000 - 300) / 2.0f, kPagePadding}));
  SettingsPage hidden;
  hidden.title = "Never shown";
  hidden.content = SettingsPage::SingleWidget{p.widget(false)};
  p.frame(hidden);
  EXPECT_EQ(p.renders, 1);

  SettingsPage wide;
  wide.content = SettingsPage::FlatList{};
  std::get<SettingsPage::FlatList>(wide.content).widgets.push_back(p.widget(true, {3000, 40}));
  p.frame(wide, {2000, 800});
  ASSERT_TRUE(p.widget_rect());
  EXPECT_EQ(p.widget_rect()->width(), kPageMaxWidth);
}

TEST(SettingsPageBody, ANarrowPaneScrollsBothWaysAndAWideOneOnlyDown) {
  Page p;
  SettingsPage page;
  page.title = "Features";
  page.content = SettingsPage::FlatList{};
  for (int i = 0; i < 40; ++i) std::get<SettingsPage::FlatList>(page.content).widgets.push_back(p.widget(true, {700, 40}));
  page.vertical.emplace();
  page.horizontal.emplace();
  // Either arrangement fills the pane; each frame builds the body once per arrangement.
  EXPECT_EQ(p.frame(page, {520, 600}, true), (Vec2{520, 600}));
  EXPECT_EQ(p.renders, 80);
  EXPECT_LT(p.widget_rect()->width(), 520 - 2 * kPagePadding);  // less the vertical bar's gutter
  EXPECT_EQ(p.frame(page, {519, 600}, true), (Vec2{519, 600}));
  EXPECT_EQ(p.renders, 160);
  // Narrow: a body of 520 over a pane of 519, to be scrolled sideways.
  EXPECT_EQ(p.widget_rect()->width(), 520 - 2 * kPagePadding);
  // Without scroll states: the body alone, built once.
  page.vertical.reset();
  p.frame(page, {1000, 600}, true);
  EXPECT_EQ(p.renders, 200);
}

}  // namespace
}  // namespace kivo::settings_view
