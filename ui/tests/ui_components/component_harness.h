// Element frames laid out with the real font backend and the bundled Hack.
#pragma once

#include <algorithm>

#include "element_harness.h"
#include "fonts/font_fixture.h"

namespace kivoui::ui_components::testing {

struct ComponentHarness : kivoui::testing::Harness {
  std::shared_ptr<fonts::FontBackend> fonts = std::make_shared<fonts::FontBackend>();
  fonts::FamilyId hack = 0;

  // Replaces the app in the base harness with one whose text layout is the real font backend, so
  // text gets measured widths. The fixture and the app share that backend, which keeps hack valid
  // as a family id in both.
  ComponentHarness() {
    auto family = fonts->load_family_from_bytes(
        "Hack", {fonts::testing::bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf")});
    // A failed load is reported but does not stop the constructor; hack then falls back to 0.
    EXPECT_TRUE(family.has_value());
    hack = family.value_or(0);
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>();
    options.text_layout = fonts;
    options.background_threads = 1;
    t.app = std::make_unique<core::App>(std::move(options));
  }

  // Every rect of the frame, layer by layer.
  std::vector<scene::SceneRect> rects() const {
    std::vector<scene::SceneRect> out;
    for (const auto& layer : scene->layers()) out.insert(out.end(), layer.rects.begin(), layer.rects.end());
    return out;
  }
  std::vector<scene::Glyph> glyphs() const {
    // Glyphs keep layer order and then drawing order, which tests rely on when they take front()
    // or back().
    std::vector<scene::Glyph> out;
    for (const auto& layer : scene->layers()) out.insert(out.end(), layer.glyphs.begin(), layer.glyphs.end());
    return out;
  }
};

}  // namespace kivoui::ui_components::testing
