/*
 * Converts shell choices between the picker, the settings and plain text, and runs the actions on
 * the session settings. A picked shell has two stored forms: `new_session_shell_for` keeps its
 * path or distribution, while `startup_shell_for` reduces it to what the older setting can
 * express. The other functions read or change `SessionSettings` through its model, and failed
 * writes are reported, not returned.
 */
#include "settings/session_settings.h"

#include <variant>

#include "errors/report_error.h"

namespace kivo::settings {
namespace {

constexpr const char* log_target = "kivo::terminal::session_settings";

void report(const std::expected<void, SettingsError>& result) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, log_target);
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// These words must match the ones `StartupShell::from_text` compares with; one that differed would
// come back as a custom shell.
std::string_view program_word(terminal::ShellType type) {
  switch (type) {
    case terminal::ShellType::Zsh: return "zsh";
    case terminal::ShellType::Bash: return "bash";
    case terminal::ShellType::Fish: return "fish";
    case terminal::ShellType::PowerShell: return "pwsh";
  }
  return "bash";
}

}  // namespace

// Only the exact words match: "zsh" gives `Zsh`, while "/bin/zsh" is kept whole as a custom shell.
// Absent text means the default.
StartupShell StartupShell::from_text(std::optional<std::string> text) {
  if (!text) return {};
  if (*text == "bash") return {Kind::Bash, {}};
  if (*text == "fish") return {Kind::Fish, {}};
  if (*text == "zsh") return {Kind::Zsh, {}};
  if (*text == "pwsh") return {Kind::PowerShell, {}};
  return {Kind::Custom, std::move(*text)};
}

// For a value made by `from_text`, this gives back the text it was made from.
std::optional<std::string> StartupShell::text() const {
  switch (kind) {
    case Kind::Default: return std::nullopt;
    case Kind::Bash: return "bash";
    case Kind::Fish: return "fish";
    case Kind::Zsh: return "zsh";
    case Kind::PowerShell: return "pwsh";
    case Kind::Custom: return custom;
  }
  return std::nullopt;
}

NewSessionShell new_session_shell_for(const terminal::available_shells::AvailableShell& picked) {
  namespace choice = terminal::available_shells::choice;
  using Kind = NewSessionShell::Kind;
  return std::visit(
      [](const auto& c) -> NewSessionShell {
        using C = std::decay_t<decltype(c)>;
        // The branches are chosen per alternative at compile time. A new kind of shell needs a
        // branch of its own, since nothing is returned after the last one.
        if constexpr (std::is_same_v<C, choice::SystemDefault>) return {Kind::SystemDefault, {}};
        if constexpr (std::is_same_v<C, choice::KnownLocal>) return {Kind::Executable, path_text(c.config.executable_path)};
        if constexpr (std::is_same_v<C, choice::Wsl>) return {Kind::WSL, c.distro};
        if constexpr (std::is_same_v<C, choice::GitBash>) return {Kind::GitBash, path_text(c.config.executable_path)};
        if constexpr (std::is_same_v<C, choice::Custom>) return {Kind::Custom, path_text(c.config.executable_path)};
      },
      *picked.choice);
}

StartupShell startup_shell_for(const terminal::available_shells::AvailableShell& picked) {
  namespace choice = terminal::available_shells::choice;
  return std::visit(
      [](const auto& c) -> StartupShell {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, choice::KnownLocal> || std::is_same_v<C, choice::GitBash>) {
          // Only the shell type survives: a zsh at any path becomes `Zsh`, and Git Bash is stored
          // by its type too.
          return StartupShell::from_text(std::string(program_word(c.config.shell_type)));
        } else if constexpr (std::is_same_v<C, choice::Custom>) {
          // Built directly, because `from_text` would turn a custom path that is just "zsh" into
          // the known shell.
          return {StartupShell::Kind::Custom, path_text(c.config.executable_path)};
        } else {
          return {};  // the system default, and WSL, which the older setting cannot name
        }
      },
      *picked.choice);
}

bool chosen_honor_ps1(const kivoui::core::AppContext& app, bool otherwise) {
  if (!app.has_singleton_model<SessionSettings>()) return otherwise;
  return app.read_model(app.get_singleton_model<SessionSettings>()).get<HonorPS1>();
}

void toggle_user_ps1(kivoui::core::AppContext& app) {
  app.update_model(app.get_singleton_model<SessionSettings>(), [](SessionSettings& settings, auto& cx) {
    if (auto toggled = settings.toggle<HonorPS1>(cx); !toggled) {
      kivo_core::errors::report_error({toggled.error().display(), {}}, "kivo");
    }
  });
}

void add_agent_mode_chip_to_saved_prompt(kivoui::core::AppContext& app) {
  auto group = app.get_singleton_model<SessionSettings>();
  // Once the switch is off, a chip the user has since removed is not added again.
  if (!app.read_model(group).get<ShouldAddAgentModeChip>()) return;
  app.update_model(group, [](SessionSettings& settings, auto& cx) {
    const PromptChipSelection& saved = settings.get<SavedPrompt>();
    // Returns with the switch still on, so a later start can add the chip once the same-line
    // prompt is turned off.
    if (saved.custom && saved.custom->same_line_prompt_enabled) return;  // no room for the chip on that line
    if (saved.custom) {
      // `saved` is read-only, so the chip goes into a copy and the whole selection is written
      // back.
      PromptChipSelection with_chip = saved;
      with_chip.custom->chips.push_back(PromptChip{ContextChipKind{ContextChipKind::Kind::AgentModeHint, {}}, {}});
      report(settings.set<SavedPrompt>(std::move(with_chip), cx));
    }
    // Also reached for the built-in prompt, so a custom prompt built later does not get the chip
    // appended.
    report(settings.set<ShouldAddAgentModeChip>(false, cx));
  });
}

}  // namespace kivo::settings
