// The changelog's section header and its "Read all changelogs" link, laid out and clicked.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/empty.h"
#include "resource_center/changelog_section.h"
#include "ui/theme/theme_colors.h"
#include "support/hack_font.h"

namespace kivo::resource_center {
namespace {

using namespace kivoui;

struct Pieces {
  kivoui::testing::Harness h;
  kivo_core::ui::builder::UiBuilder ui;

  // The font family is loaded in the harness's app context before anything is mounted, so the
  // builder already has it when a test asks for a header or a link.
  Pieces() {
    ui.theme.foreground = Color{220, 220, 220, 255};
    ui.theme.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
    h.t.update([&](core::AppContext& cx) {
      ui.ui_font_family = test::load_hack_family(cx);
    });
  }
  // Mounts a new header with a 16 by 16 spacer standing for the icon and returns its laid-out
  // size. The loose constraint lets the header take its natural size, so two titles can be
  // compared by width.
  Vec2 header(std::string title) {
    h.mount(changelog_section_header(std::move(title), std::make_unique<elements::Spacer>(Vec2{16, 16}), ui));
    return h.frame(elements::SizeConstraint::loose({800, 600}));
  }
};

TEST(ChangelogSection, TheHeaderSetsItsTitleBesideTheIconWithinItsMargins) {
  Pieces p;
  // An empty title keeps the row: the icon, the text's 8 to its left, the margins around.
  const Vec2 empty = p.header("");
  EXPECT_FLOAT_EQ(empty.x, 16 + 8 + 16 + 16);
  // A lower bound of 32, so a text line taller than the icon passes too.
  EXPECT_GE(empty.y, 16 + 12 + 4);

  const Vec2 titled = p.header("Bug fixes");
  EXPECT_GT(titled.x, empty.x);
  std::vector<scene::Glyph> glyphs;
  // Glyphs are gathered from every layer, so the checks below do not depend on which layer the
  // title is drawn in.
  for (const auto& layer : p.h.scene->layers()) glyphs.insert(glyphs.end(), layer.glyphs.begin(), layer.glyphs.end());
  ASSERT_FALSE(glyphs.empty());
  const Color main = kivo_core::ui::theme::main_text_color(p.ui.theme, p.ui.theme.background);
  // The title takes the main text colour at six tenths of its alpha, cut to a whole number: 255
  // would give 255 * 6 / 10 = 153.
  EXPECT_EQ(glyphs.front().color.a, static_cast<std::uint8_t>(main.a * 6 / 10));
  EXPECT_GE(glyphs.front().position.x, 16 + 16 + 8);  // left margin, icon, text margin
}

TEST(ChangelogSection, TheLinkOpensTheChangelogPageOfTheDocumentation) {
  Pieces p;
  p.h.mount(read_all_changelogs_link(elements::MouseStateHandle{}, p.ui, "https://docs.example"));
  const Vec2 size = p.h.frame(elements::SizeConstraint::loose({800, 600}));
  ASSERT_GT(size.x, 0);
  // The middle of the laid-out link, which is inside it because the width was just found to be
  // above zero. Move, press and release all use this one point, so together they make a click.
  const Vec2 inside{size.x / 2, size.y / 2};
  p.h.send(event::MouseMoved{inside});
  p.h.send(event::LeftMouseDown{inside, {}});
  p.h.send(event::LeftMouseUp{inside, {}});
  ASSERT_TRUE(p.h.last_result);
  EXPECT_EQ(p.h.last_result->urls_to_open, (std::vector<std::string>{"https://docs.example/getting-started/changelog"}));
}

}  // namespace
}  // namespace kivo::resource_center
