// The two bodies of the role change modal, each a view of its own inside the generic modal: the
// sharer's grant body ("SharerGrantBody") and the viewer's request body ("ViewerRequestBody").
// Their buttons dispatch the actions below; the handlers registered by
// `register_role_change_actions` turn them into `RoleChangeModalEvent`s emitted by the body.
#pragma once

#include <memory>

#include "core/action.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "terminal/shared_session/role_change_modal.h"
#include "ui/builder/ui_builder.h"

namespace kivoui::core {
class AppContext;
}

namespace kivo::terminal::shared_session {

struct CancelRoleRequest : kivoui::ActionBase<CancelRoleRequest> {};
struct ChooseGrant : kivoui::ActionBase<ChooseGrant> {
  explicit ChooseGrant(GrantChoice choice) : choice(choice) {}
  GrantChoice choice;
};
struct ToggleDontShowAgain : kivoui::ActionBase<ToggleDontShowAgain> {};

// The modal's state, shared by the modal and the body it shows.
using SharedModalState = std::shared_ptr<RoleChangeModalState>;

class SharerGrantBody final : public kivoui::core::View {
 public:
  SharerGrantBody(SharedModalState state, kivo_core::ui::builder::UiBuilder appearance)
      : state_(std::move(state)), appearance_(std::move(appearance)) {}

  std::string_view ui_name() const override { return "SharerGrantBody"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  const RoleChangeModalState& state() const { return *state_; }
  bool dont_show_again() const { return dont_show_again_; }
  void toggle_dont_show_again() { dont_show_again_ = !dont_show_again_; }

 private:
  SharedModalState state_;
  kivo_core::ui::builder::UiBuilder appearance_;
  bool dont_show_again_ = false;
  kivoui::elements::MouseStateHandle checkbox_mouse_, cancel_mouse_, grant_mouse_;
};

class ViewerRequestBody final : public kivoui::core::View {
 public:
  ViewerRequestBody(SharedModalState state, kivo_core::ui::builder::UiBuilder appearance)
      : state_(std::move(state)), appearance_(std::move(appearance)) {}

  std::string_view ui_name() const override { return "ViewerRequestBody"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  const RoleChangeModalState& state() const { return *state_; }

 private:
  SharedModalState state_;
  kivo_core::ui::builder::UiBuilder appearance_;
  kivoui::elements::MouseStateHandle cancel_mouse_;
};

// Once at start-up: the handlers of the bodies' actions.
void register_role_change_actions(kivoui::core::AppContext& app);

}  // namespace kivo::terminal::shared_session
