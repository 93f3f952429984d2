// Two bodies of the session-sharing modals: the share modal's notice when the plan allows no more
// shared sessions ("ShareModalDeniedBody"), and the sharer's list of pending edit requests with
// "Deny" and "Approve" for each ("SharerResponseBody"). They only render and turn clicks into
// events; the modals that own them act on the events.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "core/action.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "terminal/shared_session/protocol/participants.h"
#include "ui/builder/ui_builder.h"

namespace kivoui::core {
class AppContext;
}

namespace kivo::terminal::shared_session {

struct ShareModalDeniedBodyAction : kivoui::ActionBase<ShareModalDeniedBodyAction> {};  // Upgrade
struct ShareModalDeniedBodyEvent {};

class ShareModalDeniedBody final : public kivoui::core::View {
 public:
  explicit ShareModalDeniedBody(kivo_core::ui::builder::UiBuilder appearance) : appearance_(std::move(appearance)) {}
  std::string_view ui_name() const override { return "ShareModalDeniedBody"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

 private:
  kivo_core::ui::builder::UiBuilder appearance_;
  kivoui::elements::MouseStateHandle button_mouse_;
};

struct PendingRoleRequest {
  std::string participant_id;
  std::string display_name;
  std::optional<std::string> image_url;
  protocol::Role role = protocol::Role::Executor;
  kivoui::elements::MouseStateHandle deny_mouse;
  kivoui::elements::MouseStateHandle approve_mouse;
};

namespace sharer_response {
struct Approve {
  std::string participant_id;
  std::string role_request_id;
  protocol::Role role = protocol::Role::Executor;
  bool operator==(const Approve&) const = default;
};
struct Deny {
  std::string participant_id;
  std::string role_request_id;
  bool operator==(const Deny&) const = default;
};
}  // namespace sharer_response
using SharerResponseBodyEvent = std::variant<sharer_response::Approve, sharer_response::Deny>;
struct SharerResponseBodyAction : kivoui::ActionBase<SharerResponseBodyAction> {
  explicit SharerResponseBodyAction(SharerResponseBodyEvent choice) : choice(std::move(choice)) {}
  SharerResponseBodyEvent choice;
};

class SharerResponseBody final : public kivoui::core::View {
 public:
  explicit SharerResponseBody(kivo_core::ui::builder::UiBuilder appearance) : appearance_(std::move(appearance)) {}
  std::string_view ui_name() const override { return "SharerResponseBody"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  // Keyed by the role request id.
  std::map<std::string, PendingRoleRequest>& pending() { return pending_; }
  const std::map<std::string, PendingRoleRequest>& pending() const { return pending_; }

 private:
  kivo_core::ui::builder::UiBuilder appearance_;
  std::map<std::string, PendingRoleRequest> pending_;
};

// Once at start-up: the two bodies' action handlers, which emit the matching events.
void register_share_modal_body_actions(kivoui::core::AppContext& app);

inline constexpr std::string_view kShareDeniedNotice =
    "Kivo's free and nimbra plans come with a limited number of shared sessions.\n\n"
    "For increased access to session sharing upgrade to a Velkor plan.";

}  // namespace kivo::terminal::shared_session
