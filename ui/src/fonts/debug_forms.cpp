/*
 * Builds one-line text forms of glyph values by nesting: the glyph form embeds the key form, which
 * embeds the font id form, and their floats share one helper. In the format strings, doubled
 * braces print as single ones.
 */
#include "fonts/debug_forms.h"

#include <fmt/format.h>

namespace kivoui::fonts {

namespace {

// Floats print with at least one decimal, as a debug form does ("12.0", "0.5").
std::string debug_float(float v) {
  std::string text = fmt::format("{}", v);
  // A whole number such as 12 formats as "12" and gets ".0"; 1e+20, inf and nan already hold one
  // of these characters and stay as they are.
  if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string debug_font_id(FontId id) { return fmt::format("FontId({})", id); }

std::string debug_glyph_key(const GlyphKey& key) {
  return fmt::format("GlyphKey {{ glyph_id: {}, font_id: {}, font_size: {} }}", key.glyph_id,
                     debug_font_id(key.font_id), debug_float(key.font_size));
}

std::string debug_glyph(const scene::Glyph& g) {
  const std::string fade = g.fade ? fmt::format("Some(Horizontal {{ start: {}, end: {} }})", debug_float(g.fade->start),
                                                debug_float(g.fade->end))
                                  : "None";
  return fmt::format(
      "Glyph {{ glyph_key: {}, position: Vector2F {{ x: {}, y: {} }}, fade: {}, color: ColorU {{ r: {}, g: {}, b: {}, "
      "a: {} }} }}",
      debug_glyph_key(g.glyph_key), debug_float(g.position.x), debug_float(g.position.y), fade, g.color.r, g.color.g,
      g.color.b, g.color.a);
}

}  // namespace kivoui::fonts
