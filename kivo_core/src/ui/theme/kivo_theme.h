// The theme values every derived colour comes from: foreground, background, accent and the
// details that set the opacities of text and buttons.
//
// Only the fields the colour helpers read live here; the theme files' other content belongs to
// the themes code, which extends this record.
#pragma once

#include <cstdint>
#include <variant>

#include "ui/color/fill.h"

namespace kivo_core::ui::theme {

// Percentages, 0..100.
struct CustomDetails {
  std::uint8_t main_text_opacity = 90;
  std::uint8_t sub_text_opacity = 60;
  std::uint8_t hint_text_opacity = 40;
  std::uint8_t disabled_text_opacity = 20;
  std::uint8_t foreground_button_opacity = 30;
  std::uint8_t accent_button_opacity = 0;
  std::uint8_t button_hover_opacity = 10;
  std::uint8_t button_click_opacity = 20;
  std::uint8_t keybinding_row_overlay_opacity = 40;
  std::uint8_t welcome_tips_completion_overlay_opacity = 90;
  friend bool operator==(const CustomDetails&, const CustomDetails&) = default;
};

struct Darker {
  friend bool operator==(Darker, Darker) = default;
};
struct Lighter {
  friend bool operator==(Lighter, Lighter) = default;
};

// `darker` and `lighter` themes use fixed percentages where a custom theme names its own.
struct Details {
  std::variant<Darker, Lighter, CustomDetails> value;

  std::uint8_t hint_text_opacity() const;          // 40 for darker and lighter
  std::uint8_t foreground_button_opacity() const;  // 30
  std::uint8_t accent_button_opacity() const;      // 0
  std::uint8_t button_hover_opacity() const;       // 10
  std::uint8_t button_click_opacity() const;       // 20
  friend bool operator==(const Details&, const Details&) = default;
};

struct KivoTheme {
  color::Color foreground;
  color::Fill background = color::Fill::solid(color::Color::black());
  color::Fill accent = color::Fill::solid(color::Color::white());
  Details details;
};

}  // namespace kivo_core::ui::theme
