// Which external editor opens file links, and whether Markdown opens in the built-in viewer.
#pragma once

#include "settings/declare.h"

namespace kivo::util::file::external_editor::settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

// The values run from 0 (VSCode) to 22 (Windsurf) by position. Inserting an editor in the middle
// shifts all later ones, so variant_names and display_text must change at the same place.
enum class OpenFileEditorChoice : std::uint8_t {
  VSCode, VSCodeInsiders, PyCharm, PyCharmCE, IntelliJ, IntelliJCE, CLion, CLionCE, RustRoverPreview, RustRover,
  Sublime, Atom, WebStorm, PhpStorm, RubyMine, Zed, GoLand, Rider, DataSpell, DataGrip, AndroidStudio, Cursor,
  Windsurf,
};
// These are the identifiers without spaces, kept apart from the display texts so that wording on
// the page can change without touching them.
constexpr std::array<std::string_view, 23> variant_names(OpenFileEditorChoice) {
  return {"VSCode", "VSCodeInsiders", "PyCharm", "PyCharmCE", "IntelliJ", "IntelliJCE", "CLion", "CLionCE",
          "RustRoverPreview", "RustRover", "Sublime", "Atom", "WebStorm", "PhpStorm", "RubyMine", "Zed",
          "GoLand", "Rider", "DataSpell", "DataGrip", "AndroidStudio", "Cursor", "Windsurf"};
}
// The name the features page shows for each editor.
constexpr std::string_view display_text(OpenFileEditorChoice editor) {
  // If the size grows but a text is forgotten, the last entry is silently an empty string; too
  // many texts fail to compile.
  constexpr std::array<std::string_view, 23> shown = {
      "VSCode", "VSCode Insiders", "PyCharm", "PyCharm Community Edition", "IntelliJ",
      "IntelliJ Community Edition", "CLion", "CLion Community Edition", "Rust Rover (Preview)", "Rust Rover",
      "Sublime", "Atom", "WebStorm", "PhpStorm", "RubyMine", "Zed", "GoLand", "Rider", "DataSpell", "DataGrip",
      "Android Studio", "Cursor", "Windsurf"};
  // Indexes without a range check, so the argument must be a declared enumerator. RustRoverPreview
  // is 8 and gives "Rust Rover (Preview)".
  return shown[static_cast<std::size_t>(editor)];
}

// An empty optional means no editor has been chosen, which is distinct from all enumerators,
// including VSCode at 0.
struct OpenFileEditor : Setting<std::optional<OpenFileEditorChoice>> {
  static constexpr std::string_view type_name = "OpenFileEditor", storage_key = "OpenFileEditor";
  // The choice is kept out of the cloud, while PreferMarkdownViewer below sets no such rule.
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::optional<OpenFileEditorChoice> default_value() { return std::nullopt; }
};
struct PreferMarkdownViewer : Setting<bool> {
  static constexpr std::string_view type_name = "PreferMarkdownViewer", storage_key = "PreferMarkdownViewer";
  static bool default_value() { return true; }
};

struct ExternalEditorSettings : SettingsGroup<ExternalEditorSettings, OpenFileEditor, PreferMarkdownViewer> {
  static constexpr std::string_view log_target = "kivo::util::file::external_editor::settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::util::file::external_editor::settings
