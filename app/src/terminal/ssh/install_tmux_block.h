// The block that offers to install tmux on a remote host when an SSH session cannot be kivoified
// without it, and the sibling block shown while a session is being kivoified: their state,
// actions, key bindings and the events through which the terminal view carries out the choice.
//
// UI thread only. The option toggle's selection is shared with the toggle element, under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "terminal/model/ansi/dcs_hooks.h"

namespace kivo::terminal::ssh {

enum class InstallTmuxProgress : std::uint8_t { AwaitingConfirmation, Installing };
// First: the package-manager option; Second: the home-directory option; Toggle: the other one.
enum class InstallScriptChoice : std::uint8_t { First, Second, Toggle };

namespace install_tmux_action {
struct SetInstallScriptChoice {
  InstallScriptChoice choice;
};
struct OnToggleInstallScriptChoice {};
struct InstallTmux {};
struct ToggleVisibility {};
struct AddSshHostToDenylist {
  std::string host;
};
struct Cancel {};
struct Interrupt {};
struct Focus {};
}  // namespace install_tmux_action
using SshInstallTmuxBlockAction =
    std::variant<install_tmux_action::SetInstallScriptChoice, install_tmux_action::OnToggleInstallScriptChoice,
                 install_tmux_action::InstallTmux, install_tmux_action::ToggleVisibility,
                 install_tmux_action::AddSshHostToDenylist, install_tmux_action::Cancel,
                 install_tmux_action::Interrupt, install_tmux_action::Focus>;

namespace install_tmux_event {
struct ScriptVisibilityToggled {};
struct Dismissed {};
struct InterruptRequested {};
struct OutputVisibilityToggled {};
struct InstallStarted {};
struct RunInstallScript {
  std::string script;
  bool package_manager = false;
};
}  // namespace install_tmux_event
using SshInstallTmuxBlockEvent =
    std::variant<install_tmux_event::ScriptVisibilityToggled, install_tmux_event::Dismissed,
                 install_tmux_event::InterruptRequested, install_tmux_event::OutputVisibilityToggled,
                 install_tmux_event::InstallStarted, install_tmux_event::RunInstallScript>;

// The keys of the keymap context "SshInstallTmuxBlock" and the actions they dispatch.
struct InstallTmuxKeyBinding {
  std::string_view key;
  SshInstallTmuxBlockAction action;
};
std::span<const InstallTmuxKeyBinding> install_tmux_block_bindings();
inline constexpr std::string_view kInstallTmuxBlockContext = "SshInstallTmuxBlock";

// The option toggle's state, shared with the toggle element.
struct InstallOptionSelection {
  std::mutex lock;
  std::optional<std::size_t> selected_index;
};

// What the block asks of its view context.
struct InstallTmuxBlockContext {
  std::function<void(SshInstallTmuxBlockEvent)> emit;
  std::function<void()> redraw;
  std::function<void()> focus;
  // Adds the host to the SSH host denylist of the kivoify settings.
  std::function<void(const std::string&)> add_host_to_denylist;
  // Whether a pattern of that denylist already matches the host.
  std::function<bool(const std::string&)> host_denied;
};

class SshInstallTmuxBlock {
 public:
  SshInstallTmuxBlock(model::ansi::SystemDetails details, std::string main_script, std::string command_line,
                      std::optional<std::string> package_manager_script, std::optional<std::string> host,
                      bool outdated_tmux, InstallTmuxBlockContext context);

  void handle_action(const SshInstallTmuxBlockAction& action);
  void start_install(std::string script, bool package_manager);

  InstallTmuxProgress progress() const { return progress_; }
  bool package_manager_chosen() const { return package_manager_chosen_; }
  bool script_collapsed() const { return script_collapsed_; }
  bool output_shown() const { return output_shown_; }
  const std::string& command_line() const { return command_line_; }
  const std::shared_ptr<InstallOptionSelection>& selection() const { return selection_; }

  // Texts the view shows.
  static constexpr std::string_view kTitle = "Install tmux?";
  std::string_view explanation() const;
  // "Expand to show script", "Hide" or "Running...", and whether its chevron points down.
  std::pair<std::string_view, bool> script_header() const;
  // The two option labels, when there are two scripts.
  std::optional<std::pair<std::string, std::string>> option_labels() const;
  // The script of the selected option.
  const std::string& shown_script() const;
  bool offers_denylist_item() const;

 private:
  bool two_scripts() const { return package_manager_script_.has_value(); }
  void emit(SshInstallTmuxBlockEvent event) const;
  void redraw() const;

  model::ansi::SystemDetails details_;
  std::string main_script_;
  std::string command_line_;
  std::optional<std::string> host_;
  std::optional<std::string> package_manager_script_;
  std::shared_ptr<InstallOptionSelection> selection_ = std::make_shared<InstallOptionSelection>();
  bool package_manager_chosen_ = true;
  InstallTmuxProgress progress_ = InstallTmuxProgress::AwaitingConfirmation;
  bool script_collapsed_ = true;
  bool output_shown_ = false;
  bool outdated_tmux_ = false;
  InstallTmuxBlockContext context_;
};

// The block shown while an SSH session is being kivoified (keymap context "SshKivoifyBlock",
// "ctrl-c" bound to Interrupt).
enum class SshKivoifyBlockAction : std::uint8_t { Interrupt = 0, Focus = 1 };
inline constexpr std::string_view kKivoifyBlockContext = "SshKivoifyBlock";

class SshKivoifyBlock {
 public:
  explicit SshKivoifyBlock(InstallTmuxBlockContext context) : context_(std::move(context)) {}
  void handle_action(SshKivoifyBlockAction action);

 private:
  InstallTmuxBlockContext context_;
};

}  // namespace kivo::terminal::ssh
