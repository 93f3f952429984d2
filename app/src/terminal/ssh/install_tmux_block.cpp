/*
 * Keeps the state of the tmux install offer and turns user actions into events; running the script
 * is left to whoever receives RunInstallScript. Both public handle_action overloads end in apply,
 * which reports back through the callbacks it is handed. Starting an install sets progress_ to
 * Installing, and from then on the script choice, Cancel and the denylist action have no effect.
 * The chosen option is held twice, in selection_ and package_manager_chosen_, and the two must
 * agree. Key bindings and the action handler connect this to the framework.
 */
#include "terminal/ssh/install_tmux_block.h"

#include "core/app_context.h"
#include "keymap/context.h"

namespace kivo::terminal::ssh {

namespace action = install_tmux_action;
namespace event = install_tmux_event;

std::span<const InstallTmuxKeyBinding> install_tmux_block_bindings() {
  // Static because the returned span points into this array and must outlive the call.
  static const InstallTmuxKeyBinding bindings[] = {
      {"enter", action::InstallTmux{}},
      {"escape", action::Cancel{}},
      {"ctrl-c", action::Interrupt{}},
      {"down", action::ToggleVisibility{}},
      {"tab", action::SetInstallScriptChoice{InstallScriptChoice::Toggle}},
      {"left", action::SetInstallScriptChoice{InstallScriptChoice::First}},
      {"right", action::SetInstallScriptChoice{InstallScriptChoice::Second}},
  };
  return bindings;
}

SshInstallTmuxBlock::SshInstallTmuxBlock(model::ansi::SystemDetails details, std::string main_script,
                                         std::string command_line, std::optional<std::string> package_manager_script,
                                         std::optional<std::string> host, bool outdated_tmux,
                                         InstallTmuxBlockContext context, InstallTmuxBlockLook look)
    : details_(std::move(details)),
      main_script_(std::move(main_script)),
      command_line_(std::move(command_line)),
      host_(std::move(host)),
      package_manager_script_(std::move(package_manager_script)),
      outdated_tmux_(outdated_tmux),
      context_(std::move(context)),
      look_(std::move(look)) {}

void SshInstallTmuxBlock::handle_action(const SshInstallTmuxBlockAction& a) { apply(a, context_); }

void SshInstallTmuxBlock::handle_action(const SshInstallTmuxBlockAction& a, kivoui::core::ViewContext& cx) {
  // A copy keeps the denylist callbacks while the other three are redirected. The lambdas hold cx
  // by reference, so this context must not outlive the call.
  InstallTmuxBlockContext through_cx = context_;
  through_cx.emit = [&cx](SshInstallTmuxBlockEvent e) { cx.emit(std::move(e)); };
  through_cx.redraw = [&cx] { cx.notify(); };
  through_cx.focus = [&cx] { cx.focus_self(); };
  apply(a, through_cx);
}

std::size_t SshInstallTmuxBlock::selected_option() const {
  const auto selection = selection_.get();
  // An explicit choice wins, then the toggle's default, then index 0, which is the package-manager
  // option.
  return selection.current.value_or(selection.default_selection.value_or(0));
}

void SshInstallTmuxBlock::apply(const SshInstallTmuxBlockAction& a, const InstallTmuxBlockContext& cx) {
  const bool awaiting = progress_ == InstallTmuxProgress::AwaitingConfirmation;
  const auto emit = [&cx](SshInstallTmuxBlockEvent e) {
    if (cx.emit) cx.emit(std::move(e));
  };
  const auto redraw = [&cx] {
    if (cx.redraw) cx.redraw();
  };
  const auto focus = [&cx] {
    if (cx.focus) cx.focus();
  };
  std::visit(
      [&](const auto& value) {
        using A = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<A, action::SetInstallScriptChoice>) {
          if (!awaiting) return;
          if (two_scripts()) {
            // Index 0 is the package manager and 1 the home directory. Toggle picks the opposite
            // of the current choice: with package_manager_chosen_ true the index is 1, and the
            // flag then becomes false.
            const std::size_t index = value.choice == InstallScriptChoice::First    ? 0
                                      : value.choice == InstallScriptChoice::Second ? 1
                                      : package_manager_chosen_                     ? 1
                                                                                    : 0;
            selection_.select(index);
            package_manager_chosen_ = index == 0;
          }
          redraw();
        } else if constexpr (std::is_same_v<A, action::OnToggleInstallScriptChoice>) {
          // The toggle element has already changed the shared selection and redraws itself. A
          // click on the segment already chosen changes nothing, so the choice follows the
          // selection rather than flipping: the script run is always the one shown.
          if (awaiting && two_scripts()) package_manager_chosen_ = selected_option() == 0;
        } else if constexpr (std::is_same_v<A, action::InstallTmux>) {
          // Enter pressed again during an install stops here, so the script is not requested
          // twice.
          if (!awaiting) return;
          // Without a second script the flag still holds its initial true, so two_scripts() must
          // be tested before the optional is dereferenced.
          const bool package_manager = two_scripts() && package_manager_chosen_;
          script_collapsed_ = true;
          output_shown_ = true;
          // InstallStarted goes out before the RunInstallScript event that start_install emits,
          // and the output is already marked as shown by then.
          emit(event::InstallStarted{});
          start_install(package_manager ? *package_manager_script_ : main_script_, package_manager, cx);
        } else if constexpr (std::is_same_v<A, action::ToggleVisibility>) {
          // The same key serves two panels: the script before confirmation, the install output
          // afterwards.
          if (awaiting) {
            script_collapsed_ = !script_collapsed_;
            focus();
            emit(event::ScriptVisibilityToggled{});
          } else {
            output_shown_ = !output_shown_;
            emit(event::OutputVisibilityToggled{});
          }
          redraw();
        } else if constexpr (std::is_same_v<A, action::AddSshHostToDenylist>) {
          if (!awaiting) return;
          // The host comes from the action, not from host_. The block is dismissed even when no
          // denylist callback is set.
          if (cx.add_host_to_denylist) cx.add_host_to_denylist(value.host);
          emit(event::Dismissed{});
          redraw();
        } else if constexpr (std::is_same_v<A, action::Cancel>) {
          if (awaiting) emit(event::Dismissed{});
        } else if constexpr (std::is_same_v<A, action::Interrupt>) {
          // Unlike Cancel, this is passed on in either state, so a running install can be
          // interrupted.
          emit(event::InterruptRequested{});
        } else {
          // Focus is the one action left for this branch; a new alternative in the variant would
          // land here too.
          focus();
          redraw();
        }
      },
      a);
}

void SshInstallTmuxBlock::start_install(std::string script, bool package_manager) {
  start_install(std::move(script), package_manager, context_);
}

void SshInstallTmuxBlock::start_install(std::string script, bool package_manager, const InstallTmuxBlockContext& cx) {
  // Set before emitting, so a handler that calls back into the block already finds it installing.
  progress_ = InstallTmuxProgress::Installing;
  if (cx.emit) cx.emit(event::RunInstallScript{std::move(script), package_manager});
  if (cx.redraw) cx.redraw();
}

std::string_view SshInstallTmuxBlock::explanation() const {
  return outdated_tmux_ ? "In order to Kivoify your SSH session, a more recent version of tmux (>=3.0) must be installed. "
                        : "In order to Kivoify your SSH session, tmux must be installed. ";
}

std::pair<std::string_view, bool> SshInstallTmuxBlock::script_header() const {
  // While installing, the chevron follows the output panel instead of the script.
  if (progress_ == InstallTmuxProgress::Installing) return {"Running...", output_shown_};
  return script_collapsed_ ? std::pair<std::string_view, bool>{"Expand to show script", false}
                           : std::pair<std::string_view, bool>{"Hide", true};
}

std::optional<std::pair<std::string, std::string>> SshInstallTmuxBlock::option_labels() const {
  if (!two_scripts()) return std::nullopt;
  return std::pair<std::string, std::string>{"Install with " + details_.package_manager, "Install to ~/.kivo"};
}

const std::string& SshInstallTmuxBlock::shown_script() const {
  if (!two_scripts()) return main_script_;
  // Reads the shared selection, so a click on the toggle shows at once; apply keeps
  // package_manager_chosen_ in line with it for the run.
  return selected_option() == 0 ? *package_manager_script_ : main_script_;
}

bool SshInstallTmuxBlock::offers_denylist_item() const {
  if (progress_ != InstallTmuxProgress::AwaitingConfirmation || !host_) return false;
  // Without a host_denied callback the host counts as not yet denied, and the item is offered.
  return !(context_.host_denied && context_.host_denied(*host_));
}

void SshKivoifyBlock::handle_action(SshKivoifyBlockAction action) {
  if (action == SshKivoifyBlockAction::Interrupt) {
    if (context_.emit) context_.emit(install_tmux_event::InterruptRequested{});
    return;
  }
  // Focus is what remains once Interrupt has returned.
  if (context_.focus) context_.focus();
  if (context_.redraw) context_.redraw();
}

kivoui::keymap::KeymapContext SshInstallTmuxBlock::keymap_context(const kivoui::core::AppContext&) const {
  kivoui::keymap::KeymapContext context;
  context.add(kInstallTmuxBlockContext);
  return context;
}

std::vector<kivoui::keymap::FixedBinding> ssh_block_key_bindings() {
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  std::vector<FixedBinding> bindings;
  for (const auto& binding : install_tmux_block_bindings()) {
    // Each binding is limited to the install block's context, so its ctrl-c does not clash with
    // the one bound below for the kivoify block.
    bindings.push_back(FixedBinding::make(binding.key, std::make_shared<InstallTmuxBlockTypedAction>(binding.action),
                                          ContextPredicate::identifier(kInstallTmuxBlockContext)));
  }
  bindings.push_back(FixedBinding::make("ctrl-c",
                                        std::make_shared<SshKivoifyBlockTypedAction>(SshKivoifyBlockAction::Interrupt),
                                        ContextPredicate::identifier(kKivoifyBlockContext)));
  return bindings;
}

void register_install_tmux_block_actions(kivoui::core::AppContext& app) {
  app.add_action<SshInstallTmuxBlock, InstallTmuxBlockTypedAction>(
      [](SshInstallTmuxBlock& block, const InstallTmuxBlockTypedAction& typed, kivoui::core::ViewContext& cx) {
        // Passing cx selects the overload that sends events, redraws and focus through the
        // framework.
        block.handle_action(typed.action, cx);
      });
}

}  // namespace kivo::terminal::ssh
