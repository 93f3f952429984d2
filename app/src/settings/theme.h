// Which colour theme the application uses: one chosen theme, whether to follow the system's
// light or dark mode, and the pair of themes for the two modes.
//
// Themes read from files carry the file's path. Only the name of such a theme is synced: a path
// is local to one machine, and the theme subsystem finds the file by its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "settings/declare.h"
#include "settings/json_codec.h"

namespace kivo::settings::theme {

struct CustomTheme {
  std::string name;
  std::filesystem::path path;  // empty when known by name only (a synced value)
  friend bool operator==(const CustomTheme&, const CustomTheme&) = default;
};

struct InMemoryThemeOptions {
  std::string name;
  std::filesystem::path path;
  std::vector<std::array<std::uint8_t, 4>> possible_bg_colors;  // RGBA
  std::size_t chosen_bg_color_index = 0;
  friend bool operator==(const InMemoryThemeOptions&, const InMemoryThemeOptions&) = default;
};

// The theme selector: a built-in theme, or one read from a file.
struct ThemeKind {
  enum class Kind : std::uint8_t {
    SentReferralReward, ReceivedReferralReward, Dark, Light, Dracula, SolarizedDark, SolarizedLight, GruvboxDark,
    GruvboxLight, JellyFish, Koi, Leafy, Marble, PinkCity, Snowy, DarkCity, RedRock, CyberWave, WillowDream,
    FancyDracula, Doraduvavo, SolarFlare, Custom, CustomBase16, InMemory,
  };
  Kind kind = Kind::Dark;
  CustomTheme custom;               // Custom and CustomBase16
  InMemoryThemeOptions in_memory;   // InMemory

  static ThemeKind builtin(Kind kind) { return ThemeKind{kind, {}, {}}; }
  static ThemeKind custom_theme(std::string name, std::filesystem::path path) {
    return ThemeKind{Kind::Custom, {std::move(name), std::move(path)}, {}};
  }
  // Equal variant and, for themes from files, equal payload.
  friend bool operator==(const ThemeKind& a, const ThemeKind& b);
  // The same theme without local file paths.
  ThemeKind without_paths() const;
};

struct SelectedSystemThemes {
  ThemeKind light = ThemeKind::builtin(ThemeKind::Kind::Light);
  ThemeKind dark = ThemeKind::builtin(ThemeKind::Kind::Dark);
  static constexpr auto json_members = std::tuple{kivo_core::settings::json::member("light", &SelectedSystemThemes::light),
                                                  kivo_core::settings::json::member("dark", &SelectedSystemThemes::dark)};
  friend bool operator==(const SelectedSystemThemes&, const SelectedSystemThemes&) = default;
};

struct Theme : Setting<ThemeKind> {
  static constexpr std::string_view type_name = "Theme", storage_key = "Theme";
  static ThemeKind default_value() { return ThemeKind::builtin(ThemeKind::Kind::Dark); }
  // A custom theme file lives on this machine only.
  static bool is_syncable(const ThemeKind& theme) { return theme.kind != ThemeKind::Kind::Custom; }
  static ThemeKind cloud_form(ThemeKind theme) { return theme.without_paths(); }
};
struct UseSystemTheme : Setting<bool> {
  static constexpr std::string_view type_name = "UseSystemTheme", storage_key = "SystemTheme";
  static bool default_value() { return false; }
};
struct SystemThemes : Setting<SelectedSystemThemes> {
  static constexpr std::string_view type_name = "SystemThemes", storage_key = "SelectedSystemThemes";
  static SelectedSystemThemes default_value() { return {}; }
  static SelectedSystemThemes cloud_form(SelectedSystemThemes themes) {
    return {themes.light.without_paths(), themes.dark.without_paths()};
  }
};

struct ThemeSettings : SettingsGroup<ThemeSettings, Theme, UseSystemTheme, SystemThemes> {
  static constexpr std::string_view log_target = "kivo::settings::theme";
  using SettingsGroup::SettingsGroup;
};

// Writes of the theme chooser, the appearance page and the settings import; each reports its own
// failures under `module` and goes on with the next write.
enum class ChooserMode : std::uint8_t { CurrentTheme, LightTheme, DarkTheme };
void choose_theme(kivoui::core::AppContext& app, ChooserMode mode, const ThemeKind& chosen);
void toggle_system_theme(kivoui::core::AppContext& app);
// "Reset to Kivo defaults" of the settings import.
void reset_themes(kivoui::core::AppContext& app);
void import_theme(kivoui::core::AppContext& app, const ThemeKind& theme);
void import_system_themes(kivoui::core::AppContext& app, const ThemeKind& light, const ThemeKind& dark);

}  // namespace kivo::settings::theme

template <>
struct kivo_core::settings::json::Codec<kivo::settings::theme::ThemeKind> {
  static std::expected<std::string, std::string> encode(const kivo::settings::theme::ThemeKind& theme);
  static std::expected<kivo::settings::theme::ThemeKind, std::string> decode(const Json& json);
};
