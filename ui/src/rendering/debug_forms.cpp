/*
 * Builds one-line text forms of glyphs, keystrokes and window options by nesting small formatters,
 * each returning a finished string that the next one splices in. The helpers in the unnamed
 * namespace cover floats, flags, vectors and option values, and the public functions put them
 * together in a fixed field order. No state is kept, so calls may come in any order.
 */
#include "rendering/debug_forms.h"

#include <fmt/format.h>

#include "text/debug_quote.h"

namespace kivoui::rendering {

namespace {

// Floats print with at least one decimal, as a debug form does ("12.0", "0.5").
std::string debug_float(float v) {
  // The shortest form of 12.0f is "12", which has none of the searched characters and becomes
  // "12.0". "0.5" has a point, "1e+20" an exponent, and "inf" and "nan" their letters, so those
  // stay as they are.
  std::string text = fmt::format("{}", v);
  if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
  return text;
}

std::string debug_bool(bool v) { return v ? "true" : "false"; }

// Doubled braces in a format string print as one literal brace; single ones mark the arguments.
std::string debug_vec2(Vec2 v) { return fmt::format("Vector2F {{ x: {}, y: {} }}", debug_float(v.x), debug_float(v.y)); }

// Tests the alternatives of the bounds variant in turn; whatever is neither an exact size nor an
// exact position prints as the default.
std::string debug_bounds(const platform::WindowOptions& options) {
  using Options = platform::WindowOptions;
  if (const auto* exact = std::get_if<Options::ExactSize>(&options.bounds)) {
    return fmt::format("ExactSize({})", debug_vec2(exact->size));
  }
  if (const auto* exact = std::get_if<Options::ExactPosition>(&options.bounds)) {
    return fmt::format("ExactPosition(RectF {{ min: {}, max: {} }})", debug_vec2(exact->rect.min),
                       debug_vec2(exact->rect.max));
  }
  return "Default";
}

std::string debug_style(std::uint8_t style) {
  switch (style) {
    case 0: return "Normal";
    case 1: return "NotStealFocus";
    case 2: return "Pin";
    case 3: return "Cascade";
  }
  // A number without a name still prints, so a style of 7 gives "Unknown(7)".
  return fmt::format("Unknown({})", style);
}

std::string debug_backend(std::optional<platform::BackendPreference> backend) {
  using platform::BackendPreference;
  if (!backend) return "None";
  // The starting name also serves a value outside the listed enumerators, so the pointer is valid
  // whichever way the switch goes.
  const char* name = "Empty";
  switch (*backend) {
    case BackendPreference::Empty: name = "Empty"; break;
    case BackendPreference::Dx12: name = "Dx12"; break;
    case BackendPreference::Vulkan: name = "Vulkan"; break;
    case BackendPreference::Gl: name = "Gl"; break;
    case BackendPreference::Metal: name = "Metal"; break;
    case BackendPreference::BrowserWebGpu: name = "BrowserWebGpu"; break;
  }
  return fmt::format("Some({})", name);
}

}  // namespace

std::string debug_font_id(fonts::FontId id) { return fmt::format("FontId({})", id); }

std::string debug_glyph_key(const fonts::GlyphKey& key) {
  return fmt::format("GlyphKey {{ glyph_id: {}, font_id: {}, font_size: {} }}", key.glyph_id,
                     debug_font_id(key.font_id), debug_float(key.font_size));
}

std::string debug_glyph(const scene::Glyph& g) {
  // An absent fade prints "None"; a present one is wrapped in "Some(...)", as the backend
  // preference is.
  const std::string fade = g.fade ? fmt::format("Some(Horizontal {{ start: {}, end: {} }})", debug_float(g.fade->start),
                                                debug_float(g.fade->end))
                                  : "None";
  return fmt::format("Glyph {{ glyph_key: {}, position: {}, fade: {}, color: ColorU {{ r: {}, g: {}, b: {}, a: {} }} }}",
                     debug_glyph_key(g.glyph_key), debug_vec2(g.position), fade, g.color.r, g.color.g, g.color.b,
                     g.color.a);
}

std::string debug_keystroke(const keymap::Keystroke& k) {
  return fmt::format("Keystroke {{ ctrl: {}, alt: {}, shift: {}, cmd: {}, meta: {}, key: {} }}", debug_bool(k.ctrl),
                     debug_bool(k.alt), debug_bool(k.shift), debug_bool(k.cmd), debug_bool(k.meta),
                     kivo::text::debug_quoted(k.key));
}

std::string debug_window_options(const platform::WindowOptions& o) {
  // Two-way choice: any value other than LowPower prints as "HighPerformance".
  const char* power = o.gpu_power_preference == platform::GpuPowerPreference::LowPower ? "LowPower" : "HighPerformance";
  return fmt::format(
      "WindowOptions {{ bounds: {}, hide_title_bar: {}, title: {}, style: {}, background_blur_radius_pixels: {}, "
      "background_blur_texture: {}, gpu_power_preference: {}, backend_preference: {}, window_instance: {} }}",
      debug_bounds(o), debug_bool(o.hide_title_bar), kivo::text::debug_quoted(o.title), debug_style(o.style),
      debug_float(o.background_blur_radius_pixels), debug_bool(o.background_blur_texture), power,
      debug_backend(o.backend_preference), kivo::text::debug_quoted(o.window_instance));
}

}  // namespace kivoui::rendering
