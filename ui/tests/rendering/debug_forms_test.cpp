/*
 * Pins the exact debug text produced for glyphs, keystrokes and window options. Each test fills in
 * a value, formats it and compares either the whole string or the parts affected by a change.
 * Floats keep a decimal part, and optional fields print as None or Some(...).
 */
#include <gtest/gtest.h>

#include "rendering/debug_forms.h"

namespace kivoui::rendering {
namespace {

TEST(DebugForms, Glyph) {
  scene::Glyph g{{3, 1, 12}, {1, 2}, Color{1, 2, 3, 4}, std::nullopt};
  EXPECT_EQ(debug_glyph(g),
            "Glyph { glyph_key: GlyphKey { glyph_id: 3, font_id: FontId(1), font_size: 12.0 }, position: Vector2F "
            "{ x: 1.0, y: 2.0 }, fade: None, color: ColorU { r: 1, g: 2, b: 3, a: 4 } }");
  // Only the fade changes, so searching for its part of the text is enough.
  g.fade = scene::HorizontalFade{0.5f, 2};
  EXPECT_NE(debug_glyph(g).find("fade: Some(Horizontal { start: 0.5, end: 2.0 })"), std::string::npos);
}

TEST(DebugForms, KeystrokeEscapesItsKey) {
  // The key is a single quote character, which must come out with a backslash inside its quotes.
  keymap::Keystroke k{.ctrl = true, .alt = false, .shift = true, .cmd = false, .meta = false, .key = "\""};
  EXPECT_EQ(debug_keystroke(k), R"(Keystroke { ctrl: true, alt: false, shift: true, cmd: false, meta: false, key: "\"" })");
}

TEST(DebugForms, WindowOptions) {
  platform::WindowOptions o;
  // The line break must be printed as an escape, keeping the text on one line.
  o.title = "Kivo\n";
  o.window_instance = "dev.kivo";
  EXPECT_EQ(debug_window_options(o),
            "WindowOptions { bounds: Default, hide_title_bar: false, title: \"Kivo\\n\", style: Normal, "
            "background_blur_radius_pixels: 0.0, background_blur_texture: false, gpu_power_preference: LowPower, "
            "backend_preference: None, window_instance: \"dev.kivo\" }");

  // Given as origin and size but printed as corners: 1 + 30 = 31 and 2 + 40 = 42.
  o.bounds = platform::WindowOptions::ExactPosition{Rect::from_origin_size({1, 2}, {30, 40})};
  // The style is set as a number and printed by name.
  o.style = 3;
  o.gpu_power_preference = platform::GpuPowerPreference::HighPerformance;
  o.backend_preference = platform::BackendPreference::Gl;
  const std::string text = debug_window_options(o);
  for (const char* part : {"bounds: ExactPosition(RectF { min: Vector2F { x: 1.0, y: 2.0 }, max: Vector2F { x: 31.0, "
                           "y: 42.0 } })",
                           "style: Cascade", "gpu_power_preference: HighPerformance", "backend_preference: Some(Gl)"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
  o.bounds = platform::WindowOptions::ExactSize{{800, 600}};
  EXPECT_NE(debug_window_options(o).find("bounds: ExactSize(Vector2F { x: 800.0, y: 600.0 })"), std::string::npos);
}

}  // namespace
}  // namespace kivoui::rendering
