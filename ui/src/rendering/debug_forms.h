// Fixed debug forms of the values written into log messages: glyphs in the glyph renderer's
// warnings, keystrokes and window options in window logs. Struct forms print the name and the
// fields in order ("Keystroke { ctrl: false, ... }"), enum forms the variant name.
#pragma once

#include <string>

#include "fonts/types.h"
#include "keymap/keystroke.h"
#include "platform/window.h"
#include "scene/primitives.h"

namespace kivoui::rendering {

// "FontId(7)".
std::string debug_font_id(fonts::FontId id);
// "GlyphKey { glyph_id: 3, font_id: FontId(1), font_size: 12.0 }".
std::string debug_glyph_key(const fonts::GlyphKey& key);
// "Glyph { glyph_key: GlyphKey { ... }, position: Vector2F { x: 1.0, y: 2.0 }, fade: None, color: ... }".
std::string debug_glyph(const scene::Glyph& glyph);
// "Keystroke { ctrl: true, alt: false, shift: false, cmd: false, meta: false, key: \"k\" }".
std::string debug_keystroke(const keymap::Keystroke& keystroke);
// "WindowOptions { bounds: Default, hide_title_bar: false, title: \"Kivo\", style: Normal, ... }".
std::string debug_window_options(const platform::WindowOptions& options);

}  // namespace kivoui::rendering
