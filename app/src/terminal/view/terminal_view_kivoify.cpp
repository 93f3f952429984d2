// Kivoifying a shell started inside the session: noticing a command that starts one, the banner
// that offers to integrate it, and typing the scripts that do.
#include <utility>

#include "ui/appearance/appearance.h"
#include "log.h"
#include "settings/kivoify_settings.h"
#include "settings/session_settings.h"
#include "terminal/kivoify.h"
#include "terminal/long_running.h"
#include "terminal/view/inline_banner.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {

auto logger() { return log::get("kivo::terminal::view"); }

using kivoify::settings::KivoifySettings;

// How long a subshell command runs before the offer appears: a shell that integrates itself
// (its startup file announces it) has done so by then.
constexpr auto subshell_offer_delay = std::chrono::seconds(1);
// How long a subshell may take to bootstrap before it is logged as slow.
constexpr auto subshell_bootstrap_timeout = std::chrono::seconds(7);

// Empties the shell's line editor (a space, kill to the end, kill to the start) before a script.
constexpr std::string_view clear_line_editor = " \x0b\x15";

}  // namespace

void TerminalView::watch_for_subshell(const std::string& command, ViewContext& cx) {
  subshell_watch_.cancel();
  if (!cx.app.has_singleton_model<KivoifySettings>()) return;
  const KivoifySettings& settings = cx.app.read_model(cx.app.get_singleton_model<KivoifySettings>());
  if (!settings.is_kivoify_candidate(command, false) || settings.is_denylisted_subshell_command(command)) return;
  subshell_watch_ = update_at(cx, kivoui::monotonic_now() + subshell_offer_delay,
                              [command](TerminalView& view, ViewContext& vcx) {
                                view.offer_subshell_banner_if_unintegrated(command, vcx);
                              });
}

void TerminalView::offer_subshell_banner_if_unintegrated(const std::string& command, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  {
    std::lock_guard guard(session_.model->lock());
    // The subshell announced itself (and is bootstrapping), or the command is over.
    if (!model::is_bootstrapped(session_.block_list->bootstrap_stage())) return;
    if (session_.block_list->active_block().state() != model::block::BlockState::Executing) return;
    if (!command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now())) return;
  }
  handle_action(TerminalAction(action::ShowSubshellBanner{command}), cx);
}

void TerminalView::show_subshell_banner(std::string command, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  {
    std::lock_guard guard(session_.model->lock());
    // A viewer of someone else's session does not integrate the sharer's shell.
    if (model::is_viewer(session_.model->shared_session_status())) return;
    session_.block_list->set_last_block_banner(model::block::BannerKind::Subshell);
  }
  kivoify_banner_ = KivoifyBanner{std::move(command), kivoify_subshell_keystroke(cx.app.keymap().keymap()), {}, {}, {}};
  logger()->info("Subshell recognized.");
  cx.notify();
}

void TerminalView::dismiss_kivoify_banner(const action::KivoifyBannerDismissal& dismissal, ViewContext& cx) {
  using Kind = action::KivoifyBannerDismissal::Kind;
  kivoify_banner_.reset();
  if (session_.model && session_.block_list) {
    std::lock_guard guard(session_.model->lock());
    session_.block_list->clear_block_banners();
  }
  if (cx.app.has_singleton_model<KivoifySettings>() && !dismissal.text.empty()) {
    cx.app.update_model(cx.app.get_singleton_model<KivoifySettings>(), [&](KivoifySettings& settings, auto& scx) {
      if (dismissal.kind == Kind::RememberSubshellCommand) settings.denylist_subshell_command(dismissal.text, scx);
      if (dismissal.kind == Kind::RememberSSHHost) settings.never_kivoify_host(dismissal.text, scx);
    });
  }
  cx.notify();
}

void TerminalView::trigger_subshell_bootstrap(std::optional<ShellType> shell, ViewContext& cx) {
  subshell_watch_.cancel();
  kivoify_banner_.reset();
  // The shell's answer to the detection line typed before: that line's echo goes with this one's.
  const bool answers_detection = std::exchange(awaiting_subshell_name_, false);
  if (!session_.model || !session_.block_list || !session_.pty) return;
  {
    std::lock_guard guard(session_.model->lock());
    session_.block_list->clear_block_banners();
    // Like the session's own bootstrap, the typed lines are not shown.
    if (shell != ShellType::PowerShell) session_.block_list->mark_injected_input(answers_detection);
  }
  // No init script exists for PowerShell; its subshells are never offered.
  if (shell == ShellType::PowerShell) {
    logger()->warn("Cannot kivoify a PowerShell subshell");
    cx.notify();
    return;
  }
  const bool honor_ps1 = kivo::settings::chosen_honor_ps1(cx.app);
  // Without a known shell the line typed asks the shell for its name; only that answer may
  // bring the init script.
  awaiting_subshell_name_ = !shell;
  // The script, then on its own the Return that runs it.
  session_.pty->write_to_pty(writeable_pty::pty_write::Bytes{
      std::string(clear_line_editor) + kivoify::subshell_command(shell, honor_ps1, {})});
  session_.pty->write_to_pty(writeable_pty::pty_write::Bytes{std::string("\r")});
  if (shell) {
    subshell_bootstrap_watchdog_ = update_at(cx, kivoui::monotonic_now() + subshell_bootstrap_timeout,
                                             [shell = *shell](TerminalView& view, ViewContext& vcx) {
                                               view.check_subshell_bootstrap(shell, vcx);
                                             });
  }
  cx.notify();
}

void TerminalView::check_subshell_bootstrap(ShellType shell, ViewContext&) {
  if (!session_.model || !session_.block_list) return;
  std::lock_guard guard(session_.model->lock());
  if (model::is_bootstrapped(session_.block_list->bootstrap_stage())) return;
  logger()->warn("Bootstrapping failed for shell {} on ssh {}", shell_kind_name(shell),
                 session_.model->is_remote_session() ? "true" : "false");
}

std::shared_ptr<kivoui::elements::Element> TerminalView::render_kivoify_banner(const kivoui::core::AppContext& app) const {
  if (!kivoify_banner_) return nullptr;
  namespace ib = inline_banner;
  using Kind = action::KivoifyBannerDismissal::Kind;
  const KivoifyBanner& state = *kivoify_banner_;
  using kivo_core::ui::appearance::Appearance;
  const kivo_core::ui::builder::UiBuilder fallback{render_.theme, render_.font_family};
  const kivo_core::ui::builder::UiBuilder& ui =
      app.has_singleton_model<Appearance>() ? app.read_model(app.get_singleton_model<Appearance>()).ui_builder() : fallback;
  const kivoui::Color text = ui.theme.foreground;
  const auto text_alpha = static_cast<std::uint8_t>(std::clamp(static_cast<float>(text.a) * 0.9f, 0.0f, 255.0f));

  ib::InlineBanner banner;
  std::string label = "Kivoify subshell";
  if (state.keystroke) label += "  " + state.keystroke->displayed();
  banner.buttons.push_back({std::move(label), std::nullopt,
                            [](kivoui::presenter::EventContext& ctx) {
                              ctx.dispatch_typed_action(TerminalAction(action::TriggerSubshellBootstrap{}));
                            },
                            state.main, text.with_alpha(text_alpha), 0});
  const action::KivoifyBannerDismissal remember{Kind::RememberSubshellCommand, state.subject};
  banner.buttons.push_back({"Do not show again", std::nullopt,
                            [remember](kivoui::presenter::EventContext& ctx) {
                              ctx.dispatch_typed_action(TerminalAction(action::DismissKivoifyBanner{remember}));
                            },
                            state.remember, text.with_alpha(text_alpha), 5});
  const action::KivoifyBannerDismissal close{Kind::DoNotRememberSubshellCommand, {}};
  banner.close_action = [close](kivoui::presenter::EventContext& ctx) {
    ctx.dispatch_typed_action(TerminalAction(action::DismissKivoifyBanner{close}));
  };
  banner.close_mouse_state = state.close;
  return ib::render_inline_banner(ib::InlineBannerStyle::Neutral, ui, std::move(banner));
}

}  // namespace kivo::terminal::view
