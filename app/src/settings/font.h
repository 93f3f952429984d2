// The fonts of the terminal, of AI output and of notebooks, with line height, the minimum
// contrast rule and thin strokes.
#pragma once

#include "features/feature_flag.h"
#include "settings/declare.h"
#include "settings/thin_strokes.h"

namespace kivo::settings::font {

enum class FontWeight : std::uint8_t { Thin, ExtraLight, Light, Normal, Medium, Semibold, Bold, ExtraBold, Black };
constexpr std::array<std::string_view, 9> variant_names(FontWeight) {
  return {"Thin", "ExtraLight", "Light", "Normal", "Medium", "Semibold", "Bold", "ExtraBold", "Black"};
}
enum class EnforceMinimumContrastMode : std::uint8_t { Never, OnlyNamedColors, Always };
constexpr std::array<std::string_view, 3> variant_names(EnforceMinimumContrastMode) {
  return {"Never", "OnlyNamedColors", "Always"};
}
using ThinStrokesMode = kivo::settings::UseThinStrokes;

// The ranges the appearance page accepts; a hand-edited file cannot go beyond them either.
inline constexpr float min_font_size = 1.0f;
inline constexpr float max_font_size = 120.0f;
inline constexpr float min_line_height = 0.1f;
inline constexpr float max_line_height = 5.0f;
float bounded_font_size(float size, float fallback);
float bounded_line_height(float ratio);

struct MonospaceFontName : Setting<std::string> {
  static constexpr std::string_view type_name = "MonospaceFontName", storage_key = "FontName";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::string default_value() { return "Hack"; }
};
struct MonospaceFontSize : Setting<float> {
  static constexpr std::string_view type_name = "MonospaceFontSize", storage_key = "FontSize";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static float default_value() { return 13.0f; }
  static float bounded(float v) { return bounded_font_size(v, default_value()); }
};
struct MonospaceFontWeight : Setting<FontWeight> {
  static constexpr std::string_view type_name = "MonospaceFontWeight", storage_key = "FontWeight";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static FontWeight default_value() { return FontWeight::Normal; }
};
struct LineHeightRatio : Setting<float> {
  static constexpr std::string_view type_name = "LineHeightRatio", storage_key = "LineHeightRatio";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static float default_value() { return 1.2f; }
  static float bounded(float v) { return bounded_line_height(v); }
};
struct AIFontName : Setting<std::string> {
  static constexpr std::string_view type_name = "AIFontName", storage_key = "AIFontName";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::string default_value() { return "Hack"; }
};
struct MatchAIFontToTerminalFont : Setting<bool> {
  static constexpr std::string_view type_name = "MatchAIFontToTerminalFont", storage_key = "MatchAIFont";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() {
    return !kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::RenderAgentModeOutputMarkdown);
  }
};
struct NotebookFontSize : Setting<float> {
  static constexpr std::string_view type_name = "NotebookFontSize", storage_key = "NotebookFontSize";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static float default_value() { return 14.0f; }
  static float bounded(float v) { return bounded_font_size(v, default_value()); }
};
struct MatchNotebookToMonospaceFontSize : Setting<bool> {
  static constexpr std::string_view type_name = "MatchNotebookToMonospaceFontSize",
                                    storage_key = "MatchNotebookToMonospaceFontSize";
  static bool default_value() { return true; }
};
struct EnforceMinimumContrast : Setting<EnforceMinimumContrastMode> {
  static constexpr std::string_view type_name = "EnforceMinimumContrast", storage_key = "EnforceMinimumContrast";
  static EnforceMinimumContrastMode default_value() { return EnforceMinimumContrastMode::OnlyNamedColors; }
};
struct UseThinStrokes : Setting<ThinStrokesMode> {
  static constexpr std::string_view type_name = "UseThinStrokes", storage_key = "UseThinStrokes";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static ThinStrokesMode default_value() { return ThinStrokesMode::OnHighDpiDisplays; }
};

struct FontSettings
    : SettingsGroup<FontSettings, MonospaceFontName, MonospaceFontSize, MonospaceFontWeight, LineHeightRatio,
                    AIFontName, MatchAIFontToTerminalFont, NotebookFontSize, MatchNotebookToMonospaceFontSize,
                    EnforceMinimumContrast, UseThinStrokes> {
  static constexpr std::string_view log_target = "kivo::settings::font";
  using SettingsGroup::SettingsGroup;
};

// The appearance page's writes; each runs its own update and reports a failure itself.
// A whole-number size from a text field: digits with an optional leading "+", 1 to 120. Other
// texts write nothing.
void set_font_size_from_text(kivoui::core::AppContext& app, std::string_view text);
void set_notebook_font_size_from_text(kivoui::core::AppContext& app, std::string_view text);
// A decimal ratio from 0.1 to 5; other texts write nothing.
void set_line_height_from_text(kivoui::core::AppContext& app, std::string_view text);
void reset_line_height(kivoui::core::AppContext& app);
// The terminal font; the AI font follows while it is set to match.
void set_font_family(kivoui::core::AppContext& app, const std::string& family);
// The AI font; choosing one ends its matching of the terminal font.
void set_ai_font_family(kivoui::core::AppContext& app, const std::string& family);
// What the two whole-number fields accept.
std::optional<float> parse_font_size(std::string_view text);

}  // namespace kivo::settings::font
