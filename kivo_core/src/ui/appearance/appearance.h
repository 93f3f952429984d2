// The appearance state: the active theme, the fonts and the line-height ratio, and the style
// source derived from them.
//
// The UI framework's singleton model wraps this state: after `set_theme` it marks every view of
// every open window as updated, emits the returned event and notifies observers; after
// `set_line_height_ratio` it marks the views and emits the event, without notifying. The style
// source is rebuilt whole on every change. Used on the UI thread.
#pragma once

#include <variant>

#include "ui/builder/ui_builder.h"

namespace kivo_core::ui::appearance {

struct ThemeChanged {};
struct LineHeightRatioChanged {
  float old_ratio;
  float new_ratio;
};
using AppearanceEvent = std::variant<ThemeChanged, LineHeightRatioChanged>;

struct Fonts {
  style::FamilyId ui_font_family = 0;
  style::FamilyId font_family = 0;  // the terminal and editor font
  float font_size = 13.0f;
};

class Appearance {
 public:
  Appearance(theme::KivoTheme theme, Fonts fonts, float line_height_ratio);

  ThemeChanged set_theme(theme::KivoTheme theme);
  LineHeightRatioChanged set_line_height_ratio(float ratio);

  const theme::KivoTheme& theme() const { return theme_; }
  const Fonts& fonts() const { return fonts_; }
  float line_height_ratio() const { return line_height_ratio_; }
  const builder::UiBuilder& ui_builder() const { return ui_builder_; }

 private:
  void rebuild();

  theme::KivoTheme theme_;
  Fonts fonts_;
  float line_height_ratio_;
  builder::UiBuilder ui_builder_;
};

}  // namespace kivo_core::ui::appearance
