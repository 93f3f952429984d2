// The text element over a fixed-advance line layout (tests only): 10 points per character.
#include "elements/text.h"

#include <gtest/gtest.h>

#include "element_harness.h"

namespace kivoui::elements {
namespace {

class FixedAdvanceLayout : public text_layout::TextLayout {
 public:
  text_layout::Line layout_line(std::string_view text, const text_layout::LineStyle& style,
                                std::span<const text_layout::StyleRun> runs, float max_width,
                                std::uint8_t clip_setting) override {
    text_layout::Line line;
    line.font_size = style.font_size;
    line.line_height_ratio = style.line_height_ratio;
    line.baseline_ratio = style.baseline_ratio;
    float x = 0;
    for (const auto& r : runs) {
      text_layout::Run run;
      run.font_id = 7;
      run.styles = r.style;
      for (std::size_t i = r.start; i < r.end && i < text.size(); ++i) {
        run.glyphs.push_back({static_cast<fonts::GlyphId>(text[i]), {x, 0}, i});
        x += 10;
      }
      line.runs.push_back(std::move(run));
    }
    line.width = std::min(x, max_width);
    if (x > max_width) line.clipped = clip_setting;
    return line;
  }
  text_layout::TextFrame layout_text(std::string_view text, const text_layout::LineStyle& style,
                                     std::span<const text_layout::StyleRun> runs, float max_width, float,
                                     std::uint8_t, std::optional<float>) override {
    text_layout::TextFrame frame;
    std::size_t per_line = static_cast<std::size_t>(max_width / 10);
    for (std::size_t start = 0; start < text.size(); start += per_line) {
      std::vector<text_layout::StyleRun> part{runs.front()};
      part[0].start = 0;
      part[0].end = std::min(per_line, text.size() - start);
      frame.lines.push_back(layout_line(text.substr(start, per_line), style, part, max_width, 0));
    }
    return frame;
  }
};

struct TextHarness : testing::Harness {
  TextHarness() {
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>();
    options.text_layout = std::make_shared<FixedAdvanceLayout>();
    options.background_threads = 1;
    t.app = std::make_unique<core::App>(std::move(options));
  }
};

TEST(Text, HighlightsColourTheirCharactersAndCutLinesFade) {
  TextHarness h;
  text_layout::TextStyle red;
  red.foreground_color = Color{255, 0, 0, 255};
  auto* text = h.mount(std::make_unique<Text>(Text("hello world", 1, 10)
                                                  .with_color(Color::black())
                                                  .with_highlight({{6, 7, 8, 9, 10}, red, {}})
                                                  .with_char_colors({{0, Color{0, 0, 255, 255}}})
                                                  .clip(2)));
  EXPECT_EQ(text->style_runs().size(), 2u);
  Vec2 size = h.frame(SizeConstraint::loose({80, 100}));
  EXPECT_EQ(size, (Vec2{80, 12}));
  const auto& glyphs = h.scene->layers()[0].glyphs;
  ASSERT_EQ(glyphs.size(), 9u);  // the glyphs past the width are not painted
  EXPECT_EQ(glyphs[0].color, (Color{0, 0, 255, 255}));
  EXPECT_EQ(glyphs[1].color, Color::black());
  EXPECT_EQ(glyphs[6].color, (Color{255, 0, 0, 255}));
  EXPECT_FLOAT_EQ(glyphs[1].position.y, 12 * 0.8f);  // on the baseline
  ASSERT_TRUE(glyphs[0].fade);
  EXPECT_EQ(*glyphs[0].fade, (scene::HorizontalFade{55, 80}));
}

TEST(Text, SoftWrapStacksLines) {
  TextHarness h;
  auto* text = h.mount(std::make_unique<Text>(Text("abcdefghij", 1, 10).soft_wrap()));
  EXPECT_EQ(h.frame(SizeConstraint::loose({40, 100})), (Vec2{40, 36}));
  EXPECT_EQ(text->lines().size(), 3u);
  EXPECT_FLOAT_EQ(h.scene->layers()[0].glyphs[4].position.y, 12 + 12 * 0.8f);
}

}  // namespace
}  // namespace kivoui::elements
