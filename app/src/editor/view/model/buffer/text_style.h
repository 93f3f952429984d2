// The style of a piece of command-editor text: colours are RGBA with red in the lowest byte.
#pragma once

#include <cstdint>
#include <optional>

namespace kivo::editor::buffer {

struct TextBorder {
  std::uint32_t color = 0;
  float width = 1;
  bool operator==(const TextBorder&) const = default;
};

struct TextStyle {
  std::optional<std::uint32_t> foreground_color;
  std::optional<std::uint32_t> syntax_color;
  std::optional<std::uint32_t> background_color;
  std::optional<TextBorder> border;
  std::optional<std::uint32_t> error_underline_color;
  bool show_strikethrough = false;
  std::optional<std::uint32_t> underline_color;
  std::optional<std::uint64_t> hyperlink_id;
  bool operator==(const TextStyle&) const = default;

  // What unstyled text typed next to styled text takes over: its colours, nothing else.
  TextStyle inherited() const {
    TextStyle style;
    style.foreground_color = foreground_color;
    style.background_color = background_color;
    return style;
  }
};

// One colour field of a restyle: left as it is, cleared, or set.
struct ColorChange {
  enum class Kind : std::uint8_t { Keep, Clear, Set };
  Kind kind = Kind::Keep;
  std::uint32_t color = 0;

  static ColorChange keep() { return {}; }
  static ColorChange clear() { return {Kind::Clear, 0}; }
  static ColorChange set(std::uint32_t color) { return {Kind::Set, color}; }
  void apply(std::optional<std::uint32_t>& field) const {
    if (kind == Kind::Clear) field.reset();
    if (kind == Kind::Set) field = color;
  }
};

// What a decoration or highlighter changes; the other style fields are never touched.
struct TextStylePatch {
  ColorChange foreground_color;
  ColorChange syntax_color;
  ColorChange background_color;
  ColorChange error_underline_color;

  // Text without a style starts from the default one; the result always is a style.
  TextStyle apply(const std::optional<TextStyle>& style) const {
    TextStyle patched = style.value_or(TextStyle{});
    foreground_color.apply(patched.foreground_color);
    syntax_color.apply(patched.syntax_color);
    background_color.apply(patched.background_color);
    error_underline_color.apply(patched.error_underline_color);
    return patched;
  }
};

}  // namespace kivo::editor::buffer
