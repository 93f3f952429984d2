// Element frames of the view glue, laid out with the real font backend and the bundled Hack
// over the UI framework's element harness.
#pragma once

#include <memory>
#include <vector>

#include "../../../ui/tests/element_harness.h"
#include "assets/bundled_files.h"
#include "ui/builder/ui_builder.h"

namespace kivo::terminal::view::testing {

using namespace kivoui;

// A harness whose texts are shaped, with a dark theme to derive colours from.
struct ViewHarness : kivoui::testing::Harness {
  std::shared_ptr<fonts::FontBackend> fonts = std::make_shared<fonts::FontBackend>();
  kivo_core::ui::builder::UiBuilder appearance;

  ViewHarness() {
    auto bytes = assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
    EXPECT_TRUE(bytes.has_value());
    auto family = fonts->load_family_from_bytes(
        "Hack", {std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())});
    EXPECT_TRUE(family.has_value());
    appearance.ui_font_family = family.value_or(0);
    appearance.theme.foreground = Color{200, 200, 200, 255};
    appearance.theme.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>();
    options.text_layout = fonts;
    options.background_threads = 1;
    t.app = std::make_unique<core::App>(std::move(options));
  }

  std::vector<scene::SceneRect> filled_rects() const {
    std::vector<scene::SceneRect> out;
    for (const auto& layer : scene->layers())
      for (const auto& rect : layer.rects)
        if (!std::holds_alternative<std::monostate>(rect.background)) out.push_back(rect);
    return out;
  }

  std::vector<scene::Glyph> glyphs() const {
    std::vector<scene::Glyph> out;
    for (const auto& layer : scene->layers()) out.insert(out.end(), layer.glyphs.begin(), layer.glyphs.end());
    return out;
  }

  void paint(elements::ElementPtr element) {
    mount(std::move(element));
    frame(elements::SizeConstraint::loose({800, 600}), {100, 100});
  }
};

}  // namespace kivo::terminal::view::testing
