// The banner over a tab's panes while one of its sessions runs another shell in place of the
// user's own, which does not run here: it names the shell that really runs, links to the list of
// shells that do, and can be turned off for good.
#include <string>

#include "elements/flex/flex.h"
#include "log.h"
#include "pane_group/pane_group.h"
#include "pane_group/terminal_pane.h"
#include "settings/general_settings.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/view/inline_banner.h"
#include "ui/appearance/appearance.h"
#include "ui/theme/theme_colors.h"

namespace kivo::pane_group {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
namespace general = terminal::general_settings;
namespace banner = terminal::view::inline_banner;

// Without the settings model there is no stored choice, which counts as not dismissed.
bool dismissed_for_good(const AppContext& app) {
  if (!app.has_singleton_model<general::GeneralSettings>()) return false;
  return app.read_model(app.get_singleton_model<general::GeneralSettings>()).get<general::UserDefaultShellUnsupportedBannerState>() ==
         kivo::settings::DismissibleState::Dismissed;
}

}  // namespace

std::optional<std::string> PaneGroup::shell_fallback_banner_text(const AppContext& app) const {
  if (shell_fallback_banner_dismissed_ || dismissed_for_good(app)) return std::nullopt;
  for (const auto& [id, pane] : panes_) {
    const auto* terminal = dynamic_cast<const TerminalPane*>(pane.content.get());
    if (!terminal) continue;
    if (const auto& stand_in = app.read_model(terminal->manager()).stand_in_shell()) {
      return "Kivo doesn't currently support your default shell, falling back to " +
             std::string(terminal::short_name(stand_in->shell)) + ".";
    }
  }
  return std::nullopt;
}

// "Learn more" opens the page and leaves the banner up; only "Don't show me again" changes any
// state.
void PaneGroup::handle_shell_fallback_banner_action(const ShellFallbackBannerAction& action, ViewContext& cx) {
  switch (action.kind) {
    case ShellFallbackBannerAction::Kind::LearnMore: cx.app.platform().open_url(shell_fallback_docs_url); return;
    case ShellFallbackBannerAction::Kind::DontShowAgain: {
      // Set before the setting is written, so the banner leaves this group even when the write
      // fails. In that case the error is logged and other groups, which see only the setting, go
      // on showing theirs.
      shell_fallback_banner_dismissed_ = true;
      auto written = kivo_core::settings::set_setting<general::GeneralSettings, general::UserDefaultShellUnsupportedBannerState>(
          cx.app, kivo::settings::DismissibleState::Dismissed);
      if (!written) kivo::log::get("kivo::pane_group")->error("Could not keep the banner dismissed: {}", written.error().display());
      // The flag alone redraws nothing; this makes the group render again without the banner.
      cx.notify();
      return;
    }
  }
}

// Returns `content` itself when there is no text to show, or when the appearance model, which
// supplies the colours and the UI builder, does not exist.
kivoui::elements::ElementPtr PaneGroup::with_shell_fallback_banner(kivoui::elements::ElementPtr content,
                                                                   const AppContext& app) const {
  auto text = shell_fallback_banner_text(app);
  if (!text || !app.has_singleton_model<kivo_core::ui::appearance::Appearance>()) return content;
  const auto& ui = app.read_model(app.get_singleton_model<kivo_core::ui::appearance::Appearance>()).ui_builder();
  const kivoui::Color label = kivo_core::ui::builder::text_color(
      ui, kivo_core::ui::color::Fill::solid(kivo_core::ui::theme::foreground_overlay_10(ui.theme)), 0.9f);
  using Kind = ShellFallbackBannerAction::Kind;
  // `kind` is captured by value because the click handler runs long after this function has
  // returned. The mouse handles are members of the group, so hover and press state outlasts the
  // elements, which are rebuilt at each render.
  const auto button = [&](std::string name, Kind kind, const kivoui::elements::MouseStateHandle& mouse) {
    return banner::InlineBannerButton{std::move(name), std::nullopt,
                                      [kind](kivoui::presenter::EventContext& ctx) {
                                        ctx.dispatch_typed_action(ShellFallbackBannerAction(kind));
                                      },
                                      mouse, label, 0};
  };
  banner::InlineBanner content_of;
  content_of.title = std::move(*text);
  content_of.buttons.push_back(button("Learn more", Kind::LearnMore, shell_fallback_learn_more_));
  content_of.buttons.push_back(button("Don't show me again", Kind::DontShowAgain, shell_fallback_dont_show_));
  kivoui::elements::Flex column = kivoui::elements::Flex::column();
  column.cross_axis_alignment(kivoui::elements::CrossAxisAlignment::Stretch);
  column.child(banner::render_inline_banner(banner::InlineBannerStyle::Muted, ui, std::move(content_of)));
  // The panes are the flexible child and take the height the banner leaves; the stretch alignment
  // above gives both the full width.
  column.child(std::make_unique<kivoui::elements::FlexItem>(std::move(content), 1));
  return column.finish();
}

}  // namespace kivo::pane_group
