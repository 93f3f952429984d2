// The block that offers to install tmux on a remote host when an SSH session cannot be kivoified
// without it, and the sibling block shown while a session is being kivoified: their state,
// actions, key bindings and the events through which the terminal view carries out the choice.
//
// UI thread only. The option toggle's selection is shared with the toggle element, under a lock.
// The install block is a view: it renders itself and takes its actions through the framework's
// typed-action dispatch, from its key bindings and its clickable parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/action.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "keymap/binding.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "ui/builder/ui_builder.h"
#include "ui_components/toggle_menu/toggle_menu.h"

namespace kivoui::core {
class AppContext;
class ViewContext;
}  // namespace kivoui::core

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

// A block action as the keymap and the block's elements dispatch it through the framework.
struct InstallTmuxBlockTypedAction : kivoui::ActionBase<InstallTmuxBlockTypedAction> {
  explicit InstallTmuxBlockTypedAction(SshInstallTmuxBlockAction action) : action(std::move(action)) {}
  SshInstallTmuxBlockAction action;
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

// How the block is drawn: the themed looks, and the terminal font its command and script use.
struct InstallTmuxBlockLook {
  kivo_core::ui::builder::UiBuilder appearance;
  kivo_core::ui::style::FamilyId terminal_font_family = 0;
  float terminal_font_size = 13.0f;
};

// Where "Why do I need tmux?" leads.
inline constexpr std::string_view kWhyTmuxDocsUrl = "https://docs.kivo.dev/features/kivoify/ssh#why-do-i-need-tmux";

class SshInstallTmuxBlock final : public kivoui::core::View {
 public:
  SshInstallTmuxBlock(model::ansi::SystemDetails details, std::string main_script, std::string command_line,
                      std::optional<std::string> package_manager_script, std::optional<std::string> host,
                      bool outdated_tmux, InstallTmuxBlockContext context, InstallTmuxBlockLook look = {});

  void handle_action(const SshInstallTmuxBlockAction& action);
  // The same from the framework's dispatch: events, redraws and focus go through `cx`; the
  // denylist callbacks stay the context's.
  void handle_action(const SshInstallTmuxBlockAction& action, kivoui::core::ViewContext& cx);
  void start_install(std::string script, bool package_manager);

  std::string_view ui_name() const override { return kInstallTmuxBlockContext; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;

  InstallTmuxProgress progress() const { return progress_; }
  bool package_manager_chosen() const { return package_manager_chosen_; }
  bool script_collapsed() const { return script_collapsed_; }
  bool output_shown() const { return output_shown_; }
  const std::string& command_line() const { return command_line_; }
  const kivoui::ui_components::ToggleMenuState& selection() const { return selection_; }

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
  void apply(const SshInstallTmuxBlockAction& action, const InstallTmuxBlockContext& context);
  void start_install(std::string script, bool package_manager, const InstallTmuxBlockContext& context);
  std::size_t selected_option() const;

  kivoui::elements::ElementPtr render_header() const;
  kivoui::elements::ElementPtr render_explanation() const;
  kivoui::elements::ElementPtr render_script() const;
  kivoui::elements::ElementPtr render_buttons() const;

  model::ansi::SystemDetails details_;
  std::string main_script_;
  std::string command_line_;
  std::optional<std::string> host_;
  std::optional<std::string> package_manager_script_;
  kivoui::ui_components::ToggleMenuState selection_;
  bool package_manager_chosen_ = true;
  InstallTmuxProgress progress_ = InstallTmuxProgress::AwaitingConfirmation;
  // The block itself, its script header, Cancel, Run, the denylist item and the link.
  kivoui::elements::MouseStateHandle block_mouse_, script_header_mouse_, cancel_mouse_, run_mouse_,
      denylist_mouse_, link_mouse_;
  bool script_collapsed_ = true;
  bool output_shown_ = false;
  bool outdated_tmux_ = false;
  InstallTmuxBlockContext context_;
  InstallTmuxBlockLook look_;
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

struct SshKivoifyBlockTypedAction : kivoui::ActionBase<SshKivoifyBlockTypedAction> {
  explicit SshKivoifyBlockTypedAction(SshKivoifyBlockAction action) : action(action) {}
  SshKivoifyBlockAction action;
};

// Registered once at start-up with the application's keymap: the install block's keys in its
// context, and "ctrl-c" (Interrupt) in the kivoify block's.
std::vector<kivoui::keymap::FixedBinding> ssh_block_key_bindings();

// Once at start-up: the install block's handler of its typed actions.
void register_install_tmux_block_actions(kivoui::core::AppContext& app);

}  // namespace kivo::terminal::ssh
