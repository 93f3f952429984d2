// Short notices at the bottom of a window, newest last, each with an optional button. A toast goes
// when its close button or its button is clicked, when its stack's delay is up (unless it is
// persistent) or when its stack is cleared.
//
// `ToastStack` is the app-wide post box: anything may post a toast for a window; the workspace of
// that window takes it into its own `DismissibleToastStack`. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/action.h"
#include "elements/hoverable.h"
#include "fonts/types.h"

namespace kivo::workspace {

// A toast's one button: pressing it runs `on_press` in an update of the stack, then the toast goes.
// What it does is named by ids, so a press after its target has gone does nothing harmful.
struct ToastButton {
  std::string label = {};
  std::function<void(kivoui::core::ViewContext&)> on_press = {};
};

struct Toast {
  std::string message = {};
  std::optional<ToastButton> button = {};
};

struct DismissToast : kivoui::ActionBase<DismissToast> {
  explicit DismissToast(std::string id) : id(std::move(id)) {}
  std::string debug() const override { return "DismissToast(" + id + ")"; }
  std::string id;
};

struct PressToastButton : kivoui::ActionBase<PressToastButton> {
  explicit PressToastButton(std::string id) : id(std::move(id)) {}
  std::string debug() const override { return "PressToastButton(" + id + ")"; }
  std::string id;
};

class DismissibleToastStack final : public kivoui::core::View {
 public:
  DismissibleToastStack(kivoui::Duration delay, kivoui::fonts::FamilyId font, kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "DismissibleToastStack"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  static void register_type(kivoui::core::AppContext& app);

  // Returns the toast's id. A persistent toast stays until it is dismissed.
  std::string add_toast(Toast toast, kivoui::core::ViewContext& cx);
  std::string add_persistent_toast(Toast toast, kivoui::core::ViewContext& cx);
  // An id that is not in the stack changes nothing and repaints nothing.
  void dismiss(const std::string& id, kivoui::core::ViewContext& cx);
  // Runs the toast's button and dismisses the toast; nothing for an unknown id or a toast without one.
  void press_button(const std::string& id, kivoui::core::ViewContext& cx);
  void clear(kivoui::core::ViewContext& cx);

  struct Entry {
    std::string id = {};
    Toast toast = {};
    kivoui::core::TimerHandle timer = {};
    kivoui::elements::MouseStateHandle close_state = {};
    kivoui::elements::MouseStateHandle button_state = {};
  };
  const std::vector<Entry>& toasts() const { return toasts_; }
  kivoui::Duration delay() const { return delay_; }

 private:
  std::string push(Toast toast, bool persistent, kivoui::core::ViewContext& cx);

  kivoui::Duration delay_;
  kivoui::fonts::FamilyId font_;
  std::vector<Entry> toasts_;
};

// The app-wide post box; its event names the window whose workspace shows the toast.
class ToastStack {
 public:
  struct Event {
    bool persistent = false;
    kivoui::WindowId window = {};
    Toast toast = {};
  };
  static void register_singleton(kivoui::core::AppContext& app);
  static void post(kivoui::core::AppContext& app, kivoui::WindowId window, Toast toast, bool persistent = false);
};

// Where a toast's button and its close button are painted.
std::string toast_button_position(const std::string& id);
std::string toast_close_position(const std::string& id);

// A toast's id: 16 random bytes from the system, as a version-4 UUID.
std::string random_toast_id();

}  // namespace kivo::workspace
