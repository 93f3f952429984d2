// The sharer's inactivity warning: "Are you still there?", the time left before the sharing
// ends, and the two answers. The modal owns its body and keeps the body's remaining time
// current; the countdown itself is the sharer's inactivity timer, which the owner forwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "elements/hoverable.h"

namespace kivo::terminal::shared_session::sharer {

struct SharerInactivityModalAction : kivoui::ActionBase<SharerInactivityModalAction> {
  enum class Kind : std::uint8_t { StopSharing = 0, ContinueSharing = 1 };
  explicit SharerInactivityModalAction(Kind kind) : kind(kind) {}
  Kind kind;
  std::string debug() const override { return kind == Kind::StopSharing ? "StopSharing" : "ContinueSharing"; }
};

// "Sharing will end in 2:05 due to inactivity.": whole minutes, then the seconds in two digits.
std::string inactivity_countdown_text(std::uint64_t remaining_seconds);
// The whole seconds shown for a remaining time; a fraction counts as a second, so "0:00" shows
// only once the time is up.
std::uint64_t shown_seconds(std::chrono::nanoseconds remaining);

class SharerInactivityModalBody final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "SharerInactivityModalBody"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  std::uint64_t remaining_seconds() const { return remaining_seconds_; }
  void set_remaining_seconds(std::uint64_t seconds) { remaining_seconds_ = seconds; }

 private:
  std::uint64_t remaining_seconds_ = 0;
  kivoui::elements::MouseStateHandle stop_mouse_state_;
  kivoui::elements::MouseStateHandle continue_mouse_state_;
};

namespace inactivity_modal_event {
struct StopSharing {};
struct ContinueSharing {};
}  // namespace inactivity_modal_event
using SharerInactivityModalEvent =
    std::variant<inactivity_modal_event::StopSharing, inactivity_modal_event::ContinueSharing>;

class SharerInactivityModal final : public kivoui::core::View {
 public:
  explicit SharerInactivityModal(kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "SharerInactivityModal"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  const kivoui::core::ViewHandle<SharerInactivityModalBody>& body() const { return body_; }
  void set_remaining(std::chrono::nanoseconds remaining, kivoui::core::ViewContext& cx);
  // One answer per modal (the owner makes a new one for each opening): a second click while the
  // owner closes it is dropped.
  void handle_action(const SharerInactivityModalAction& action, kivoui::core::ViewContext& cx);

  static void register_actions(kivoui::core::AppContext& app);

 private:
  kivoui::core::ViewHandle<SharerInactivityModalBody> body_;
  bool answered_ = false;
};

}  // namespace kivo::terminal::shared_session::sharer
