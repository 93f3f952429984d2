#include "settings/theme.h"

#include "errors/report_error.h"

namespace kivo::settings::theme {
namespace {

using kivo_core::settings::json::Json;
using Kind = ThemeKind::Kind;

constexpr std::array<std::string_view, 25> kind_names = {
    "SentReferralReward", "ReceivedReferralReward", "Dark", "Light", "Dracula", "SolarizedDark", "SolarizedLight",
    "GruvboxDark", "GruvboxLight", "JellyFish", "Koi", "Leafy", "Marble", "PinkCity", "Snowy", "DarkCity",
    "RedRock", "CyberWave", "WillowDream", "FancyDracula", "Doraduvavo", "SolarFlare", "Custom", "CustomBase16",
    "InMemory"};

bool has_file(Kind kind) { return kind == Kind::Custom || kind == Kind::CustomBase16 || kind == Kind::InMemory; }

// {"name": text, "path": text}; a missing path (a synced theme) reads as empty.
std::expected<std::pair<std::string, std::filesystem::path>, std::string> read_named_file(const Json& j) {
  if (!j.is_object()) return std::unexpected("invalid type: " + kivo_core::settings::json::type_of(j) + ", expected a theme");
  auto name = j.find("name");
  if (name == j.end()) return std::unexpected(std::string("missing field `name`"));
  if (!name->is_string()) return std::unexpected("invalid type: " + kivo_core::settings::json::type_of(*name) + ", expected a string");
  std::filesystem::path path;
  if (auto p = j.find("path"); p != j.end()) {
    if (!p->is_string()) return std::unexpected("invalid type: " + kivo_core::settings::json::type_of(*p) + ", expected a path");
    path = p->get<std::string>();
  }
  return std::pair{name->get<std::string>(), std::move(path)};
}

}  // namespace

bool operator==(const ThemeKind& a, const ThemeKind& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Kind::Custom || a.kind == Kind::CustomBase16) return a.custom == b.custom;
  if (a.kind == Kind::InMemory) return a.in_memory == b.in_memory;
  return true;
}

ThemeKind ThemeKind::without_paths() const {
  ThemeKind copy = *this;
  copy.custom.path.clear();
  copy.in_memory.path.clear();
  return copy;
}

namespace {

void report(const std::expected<void, SettingsError>& result, std::string_view module) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, module);
}

template <class F>
void in_update(kivoui::core::AppContext& app, F&& f) {
  app.update_model(app.get_singleton_model<ThemeSettings>(), std::forward<F>(f));
}

constexpr std::string_view chooser_module = "kivo::themes::theme_chooser";
constexpr std::string_view import_module = "kivo::settings::import::view";

}  // namespace

void choose_theme(kivoui::core::AppContext& app, ChooserMode mode, const ThemeKind& chosen) {
  in_update(app, [&](ThemeSettings& themes, kivoui::core::ModelContext<ThemeSettings>& cx) {
    if (mode == ChooserMode::CurrentTheme) {
      report(themes.set<Theme>(chosen, cx), chooser_module);
      return;
    }
    // The other member of the pair is kept only while the system theme is followed.
    SelectedSystemThemes pair = themes.get<UseSystemTheme>() ? themes.get<SystemThemes>() : SelectedSystemThemes{};
    (mode == ChooserMode::LightTheme ? pair.light : pair.dark) = chosen;
    report(themes.set<SystemThemes>(std::move(pair), cx), chooser_module);
  });
}

void toggle_system_theme(kivoui::core::AppContext& app) {
  in_update(app, [&](ThemeSettings& themes, kivoui::core::ModelContext<ThemeSettings>& cx) {
    auto toggled = themes.toggle<UseSystemTheme>(cx);
    if (!toggled) kivo_core::errors::report_error({toggled.error().display(), {}}, "kivo::settings_view::appearance_page");
  });
}

void reset_themes(kivoui::core::AppContext& app) {
  in_update(app, [&](ThemeSettings& themes, kivoui::core::ModelContext<ThemeSettings>& cx) {
    report(themes.set<SystemThemes>(SystemThemes::default_value(), cx), import_module);
    report(themes.set<Theme>(Theme::default_value(), cx), import_module);
    report(themes.set<UseSystemTheme>(false, cx), import_module);
  });
}

void import_theme(kivoui::core::AppContext& app, const ThemeKind& theme) {
  in_update(app, [&](ThemeSettings& themes, kivoui::core::ModelContext<ThemeSettings>& cx) {
    report(themes.set<Theme>(theme, cx), import_module);
    report(themes.set<UseSystemTheme>(false, cx), import_module);
  });
}

void import_system_themes(kivoui::core::AppContext& app, const ThemeKind& light, const ThemeKind& dark) {
  in_update(app, [&](ThemeSettings& themes, kivoui::core::ModelContext<ThemeSettings>& cx) {
    report(themes.set<SystemThemes>({light, dark}, cx), import_module);
    report(themes.set<UseSystemTheme>(true, cx), import_module);
  });
}

}  // namespace kivo::settings::theme

namespace kivo_core::settings::json {

using kivo::settings::theme::ThemeKind;

std::expected<std::string, std::string> Codec<ThemeKind>::encode(const ThemeKind& theme) {
  using kivo::settings::theme::kind_names;
  const auto index = static_cast<std::size_t>(theme.kind);
  if (!kivo::settings::theme::has_file(theme.kind)) return "\"" + std::string(kind_names[index]) + "\"";
  const bool in_memory = theme.kind == ThemeKind::Kind::InMemory;
  const std::string& name = in_memory ? theme.in_memory.name : theme.custom.name;
  const std::filesystem::path& path = in_memory ? theme.in_memory.path : theme.custom.path;
  auto quoted_name = quote(name);
  if (!quoted_name) return quoted_name;
  std::string out = "{\"" + std::string(kind_names[index]) + "\":{\"name\":" + *quoted_name;
  if (!path.empty()) {
    auto quoted_path = quote(path.native());
    if (!quoted_path) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
    out += ",\"path\":" + *quoted_path;
  }
  return out + "}}";
}

std::expected<ThemeKind, std::string> Codec<ThemeKind>::decode(const Json& j) {
  using kivo::settings::theme::kind_names;
  if (j.is_string() || (j.is_object() && j.size() == 1 && j.begin().value().is_null())) {
    auto name = variant_name_of(j);
    if (!name) return std::unexpected(name.error());
    if (*name == "ReferralReward") return ThemeKind::builtin(ThemeKind::Kind::SentReferralReward);
    for (std::size_t i = 0; i < kind_names.size(); ++i) {
      auto kind = static_cast<ThemeKind::Kind>(i);
      if (kind_names[i] == *name && !kivo::settings::theme::has_file(kind)) return ThemeKind::builtin(kind);
    }
    return std::unexpected(unknown_variant(*name, kind_names.data(), kind_names.size()));
  }
  if (j.is_object() && j.size() == 1) {
    const std::string& key = j.begin().key();
    for (auto kind : {ThemeKind::Kind::Custom, ThemeKind::Kind::CustomBase16, ThemeKind::Kind::InMemory}) {
      if (key != kind_names[static_cast<std::size_t>(kind)]) continue;
      auto file = kivo::settings::theme::read_named_file(j.begin().value());
      if (!file) return std::unexpected(file.error());
      ThemeKind theme = ThemeKind::builtin(kind);
      if (kind == ThemeKind::Kind::InMemory) {
        theme.in_memory.name = std::move(file->first);
        theme.in_memory.path = std::move(file->second);
      } else {
        theme.custom = {std::move(file->first), std::move(file->second)};
      }
      return theme;
    }
    return std::unexpected(unknown_variant(key, kind_names.data(), kind_names.size()));
  }
  return std::unexpected("invalid type: " + type_of(j) + ", expected a theme");
}

}  // namespace kivo_core::settings::json
