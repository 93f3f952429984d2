// How the terminal offers to kivoify subshells and SSH sessions: commands the user treats as
// subshells, commands and SSH hosts never offered integration, and the two SSH wrapper switches.
// The two pattern lists are kept compiled beside their texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/declare.h"

namespace kivo::terminal::kivoify::settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;

// A user's pattern, compiled with Unicode classes and run with match, depth and heap budgets, so a
// pattern from another device cannot stall the UI thread whatever text it meets.
class UserPattern {
 public:
  static UserPattern compile(std::string_view pattern);
  // Searches `text`; false for a pattern that did not compile and for a search over its budget.
  bool matches(std::string_view text) const;
  bool compiled() const { return code_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  struct Code;
  std::shared_ptr<const Code> code_;
  std::string error_;
};

// The longest user pattern compiled; longer ones are error entries.
inline constexpr std::size_t max_user_pattern_length = 1024;

struct AddedSubshellCommands : Setting<std::vector<std::string>> {
  static constexpr std::string_view type_name = "AddedSubshellCommands", storage_key = "AddedSubshellCommands";
  static std::vector<std::string> default_value() { return {}; }
};
struct SubshellCommandsDenylist : Setting<std::vector<std::string>> {
  static constexpr std::string_view type_name = "SubshellCommandsDenylist", storage_key = "SubshellCommandsDenylist";
  static std::vector<std::string> default_value() { return {}; }
};
struct SshHostsDenylist : Setting<std::vector<std::string>> {
  static constexpr std::string_view type_name = "SshHostsDenylist", storage_key = "SshHostsDenylist";
  static std::vector<std::string> default_value() { return {}; }
};
struct EnableSshTmuxWrapper : Setting<bool> {
  static constexpr std::string_view type_name = "EnableSshTmuxWrapper", storage_key = "EnableSshTmuxWrapper";
  static bool default_value() { return true; }
};
struct UseLegacySshWrapper : Setting<bool> {
  static constexpr std::string_view type_name = "UseLegacySshWrapper", storage_key = "UseLegacySshWrapper";
  static bool default_value() { return false; }
};

class KivoifySettings : public SettingsGroup<KivoifySettings, AddedSubshellCommands, SubshellCommandsDenylist,
                                             SshHostsDenylist, EnableSshTmuxWrapper, UseLegacySshWrapper> {
 public:
  static constexpr std::string_view log_target = "kivo::terminal::kivoify::settings";
  using Context = kivoui::core::ModelContext<KivoifySettings>;

  KivoifySettings() { recompile_all(); }
  template <class App>
  explicit KivoifySettings(App& app) : SettingsGroup(app) {
    recompile_all();
  }

  // Adds the group and keeps its compiled lists following its texts.
  static kivoui::core::ModelHandle<KivoifySettings> register_group(kivoui::core::AppContext& app);

  const std::vector<UserPattern>& added_subshell_command_regexes() const { return added_regexes_; }
  const std::vector<UserPattern>& ssh_hosts_denylist_regexes() const { return ssh_host_regexes_; }

  // List edits of the settings page, the terminal view and the banner. An added text is trimmed;
  // a removal names the row by index and the text it shows, so a list that changed underneath
  // (a cloud update between drawing and clicking) loses nothing it did not mean. Failures are
  // reported.
  void add_subshell_command(std::string_view command, Context& cx);
  void remove_added_subshell_command(std::size_t index, std::string_view shown, Context& cx);
  void denylist_subshell_command(std::string_view command, Context& cx);
  void remove_denylisted_subshell_command(std::size_t index, std::string_view shown, Context& cx);
  // `host` is a pattern the user wrote; `never_kivoify_host` takes a host name as it stands, made
  // into a pattern that matches that one name only.
  void denylist_ssh_host(std::string_view host, Context& cx);
  void never_kivoify_host(std::string_view host, Context& cx);
  void remove_denylisted_ssh_host(std::size_t index, std::string_view shown, Context& cx);
  std::expected<bool, kivo::settings::SettingsError> toggle_enable_ssh_tmux_wrapper(Context& cx);
  std::expected<bool, kivo::settings::SettingsError> toggle_use_legacy_ssh_wrapper(Context& cx);

  // Whether a command line (trimmed) starts a subshell: a built-in pattern, WSL, or a user's pattern.
  bool is_subshell_command(std::string_view command) const;
  bool is_denylisted_subshell_command(std::string_view command) const;
  // Whether a command line starts a shell the terminal can kivoify: a subshell command, an SSH
  // wrapper (while those are not wrapped themselves), and with `include_ssh` an interactive
  // SSH login.
  bool is_kivoify_candidate(std::string_view command, bool include_ssh) const;
  bool is_denylisted_ssh_host(std::string_view host) const;

  void recompile_patterns(const Event& event);

 private:
  template <class S>
  void append(std::string_view text, Context& cx);
  template <class S>
  void remove(std::size_t index, std::string_view shown, Context& cx);
  void recompile_all();

  std::vector<UserPattern> added_regexes_;
  std::vector<UserPattern> ssh_host_regexes_;
};

// Built-in patterns: shells, containers and project shells that open an interactive subshell.
bool matches_builtin_subshell_pattern(std::string_view command);
bool is_wsl_subshell_command(std::string_view command);
bool is_poetry_shell(std::string_view command);
bool is_pipenv_shell(std::string_view command);

// Trims Unicode white space from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kivo::terminal::kivoify::settings
