// The banner a terminal view shows when its shell could not start, or ended before it finished
// starting: what happened, and buttons to copy the error, file an issue and read the
// troubleshooting page.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"
#include "util/links.h"

namespace kivo::terminal::view {

namespace shell_termination {
struct ExitedPrematurely {
  std::string shell = {};  // the shell's display name; "shell" when unknown
};
struct PtySpawnError {
  std::string message = {};
};
}  // namespace shell_termination
using ShellTerminationReason = std::variant<shell_termination::ExitedPrematurely, shell_termination::PtySpawnError>;

namespace shell_terminated_banner_action {
struct OpenUrl {
  std::string url = {};
};
struct CopyPtySpawnError {
  std::string text = {};
};
}  // namespace shell_terminated_banner_action
using ShellTerminatedBannerActionValue =
    std::variant<shell_terminated_banner_action::OpenUrl, shell_terminated_banner_action::CopyPtySpawnError>;
struct ShellTerminatedBannerAction : kivoui::ActionBase<ShellTerminatedBannerAction> {
  template <class V>
    requires std::is_constructible_v<ShellTerminatedBannerActionValue, V&&>
  ShellTerminatedBannerAction(V&& v)  // NOLINT: every variant converts
      : value(std::forward<V>(v)) {}
  ShellTerminatedBannerActionValue value;
  // "OpenUrl" or "CopyPtySpawnError": the log gets no link (it may carry a query with the
  // user's data) and no error text.
  std::string debug() const override;
};

// Where "File issue" and "More info" lead.
inline constexpr std::string_view new_issue_url = util::links::new_issue_chooser_url;
inline constexpr std::string_view troubleshooting_url = "https://docs.kivo.dev/help/known-issues#debugging";

struct ShellTerminatedBannerButton {
  std::string label = {};
  bool filled = false;
  ShellTerminatedBannerActionValue action = {};
};

std::string shell_terminated_title(const ShellTerminationReason& reason);
std::string shell_terminated_description(const ShellTerminationReason& reason);
std::vector<ShellTerminatedBannerButton> shell_terminated_buttons(const ShellTerminationReason& reason);

class ShellTerminatedBanner final : public kivoui::core::View {
 public:
  // `red`: the terminal's normal red, which the banner's surface is tinted with.
  // `fallback`: the theme and UI font drawn with while the application has no appearance model.
  ShellTerminatedBanner(ShellTerminationReason reason, kivoui::Color red, kivo_core::ui::builder::UiBuilder fallback = {});

  std::string_view ui_name() const override { return "ShellTerminatedBanner"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  const ShellTerminationReason& reason() const { return reason_; }
  // One per button, kept across renders so that hover survives them.
  const std::vector<kivoui::elements::MouseStateHandle>& button_mouse_states() const { return mouse_states_; }
  void handle_action(const ShellTerminatedBannerAction& action, kivoui::core::ViewContext& cx);

  static void register_actions(kivoui::core::AppContext& app);

 private:
  ShellTerminationReason reason_;
  kivoui::Color red_;
  kivo_core::ui::builder::UiBuilder fallback_;
  std::vector<kivoui::elements::MouseStateHandle> mouse_states_;
};

}  // namespace kivo::terminal::view
