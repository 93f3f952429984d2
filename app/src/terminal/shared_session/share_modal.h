// The "Share session" modal a pane group shows over its panes: a titled frame around the share
// dialog's body, open for one terminal pane at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "core/app_context.h"
#include "terminal/shared_session/pane_share.h"
#include "terminal/shared_session/share_dialog.h"

namespace kivo::terminal::shared_session {

inline constexpr std::string_view kShareModalTitle = "Share session";
inline constexpr float kShareModalWidth = 460;
inline constexpr float kShareModalHeight = 300;

namespace share_modal_event {
// Cancelled or dismissed: nothing was shared.
struct Closed {};
// "Start sharing": the pane's session is being shared from the chosen start.
struct Shared {
  ShareScope scope = share_scope::ActiveBlock{};
};
}  // namespace share_modal_event
using ShareSessionModalEvent = std::variant<share_modal_event::Closed, share_modal_event::Shared>;

class ShareSessionModal final : public kivoui::core::View {
 public:
  explicit ShareSessionModal(kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "ShareSessionModal"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;
  // The body's actions and the modal's Escape; once, at start-up.
  static void register_type(kivoui::core::AppContext& app);

  // Shows the dialog for `pane`, its options measured from the session now; a dialog open for
  // another pane is replaced and shares nothing.
  void open(const kivoui::core::ModelHandle<local_tty::TerminalManager>& pane, std::optional<std::size_t> selected_block,
            std::uint64_t size_limit, kivoui::core::ViewContext& cx);
  // Closes the dialog without sharing; nothing when it is not open.
  void close(kivoui::core::ViewContext& cx);

  bool is_open() const { return body_.has_value(); }
  const std::optional<kivoui::core::ViewHandle<ShareSessionModalBody>>& body() const { return body_; }

 private:
  void on_body_event(const ShareSessionModalBodyEvent& event, kivoui::core::ViewContext& cx);

  std::optional<kivoui::core::ViewHandle<ShareSessionModalBody>> body_;
  kivoui::fonts::FamilyId font_ = 0;
};

}  // namespace kivo::terminal::shared_session
