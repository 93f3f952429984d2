/*
 * Turns a queued user event into one line of text for diagnostics. The visitor picks the format at
 * compile time from the type of the held alternative, and the two name overloads spell the enum
 * values it needs. Payloads with no printable form, such as callbacks and window options, appear
 * as "..".
 */
#include "windowing/native/custom_event.h"

#include <fmt/format.h>

namespace kivoui::windowing::native {

namespace {

// Whatever is not Cancellable prints as ForceTerminate, so a further mode would need its own
// branch.
std::string_view name(TerminationMode mode) {
  return mode == TerminationMode::Cancellable ? "Cancellable" : "ForceTerminate";
}

// The table is indexed by the enum's value with no range check. Its nine entries cover values 0 to
// 8 and must keep the order of CursorShape; a shape added there needs its name added here at the
// same position.
std::string_view name(CursorShape shape) {
  static constexpr std::string_view names[] = {"Arrow",        "IBeam",           "Crosshair",
                                               "OpenHand",     "ClosedHand",      "NotAllowed",
                                               "PointingHand", "ResizeLeftRight", "ResizeUpDown"};
  return names[static_cast<std::size_t>(shape)];
}

}  // namespace

std::string debug(const CustomEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        // The tests must be if constexpr: each branch reads fields that the other alternatives
        // lack, and a plain if would not compile.
        if constexpr (std::is_same_v<E, CustomEvent::OpenWindow>) {
          // Doubled braces are fmt's escape for literal ones. The requeued flag is left out, so an
          // event and its requeued copy print alike.
          return fmt::format("OpenWindow {{ window_id: {}, window_options: .. }}", e.window_id.debug());
        } else if constexpr (std::is_same_v<E, CustomEvent::RunTask>) {
          return "RunTask(..)";
        } else if constexpr (std::is_same_v<E, CustomEvent::Terminate>) {
          return fmt::format("Terminate({})", name(e.mode));
        } else if constexpr (std::is_same_v<E, CustomEvent::CloseWindow>) {
          // For window 3 and the default mode this gives "CloseWindow { window_id: WindowId(3),
          // termination_mode: Cancellable }".
          return fmt::format("CloseWindow {{ window_id: {}, termination_mode: {} }}", e.window_id.debug(),
                             name(e.termination_mode));
        } else if constexpr (std::is_same_v<E, CustomEvent::GlobalShortcutTriggered>) {
          return fmt::format("GlobalShortcutTriggered({})", e.keystroke.normalized());
        } else if constexpr (std::is_same_v<E, CustomEvent::ActiveWindowChanged>) {
          return "ActiveWindowChanged";
        } else if constexpr (std::is_same_v<E, CustomEvent::UpdateUIApp>) {
          return "UpdateUIApp(..)";
        } else if constexpr (std::is_same_v<E, CustomEvent::RequestUserAttention>) {
          return fmt::format("RequestUserAttention {{ window_id: {} }}", e.window_id.debug());
        } else if constexpr (std::is_same_v<E, CustomEvent::StopRequestingUserAttention>) {
          return fmt::format("StopRequestingUserAttention {{ window_id: {} }}", e.window_id.debug());
        } else if constexpr (std::is_same_v<E, CustomEvent::Clipboard>) {
          // Paste is a literal word here; the struct holds the content directly, with no type of
          // that name in between.
          return fmt::format("Clipboard(Paste({}))", e.paste.debug());
        } else if constexpr (std::is_same_v<E, CustomEvent::SetCursorShape>) {
          return fmt::format("SetCursorShape({})", name(e.shape));
        } else if constexpr (std::is_same_v<E, CustomEvent::ActiveCursorPositionUpdated>) {
          return "ActiveCursorPositionUpdated";
        } else if constexpr (std::is_same_v<E, CustomEvent::AboutToSleep>) {
          return "AboutToSleep";
        } else if constexpr (std::is_same_v<E, CustomEvent::ResumedFromSleep>) {
          return "ResumedFromSleep";
        } else if constexpr (std::is_same_v<E, CustomEvent::InternetConnected>) {
          return "InternetConnected";
        } else if constexpr (std::is_same_v<E, CustomEvent::InternetDisconnected>) {
          return "InternetDisconnected";
        } else if constexpr (std::is_same_v<E, CustomEvent::SystemThemeChanged>) {
          return "SystemThemeChanged";
        } else if constexpr (std::is_same_v<E, CustomEvent::SendNotification>) {
          return fmt::format("SendNotification {{ window_id: {}, notification_info: {} }}", e.window_id.debug(),
                             e.notification_info.debug());
        } else if constexpr (std::is_same_v<E, CustomEvent::FocusWindow>) {
          return fmt::format("FocusWindow {{ window_id: {} }}", e.window_id.debug());
        } else {
          // Reached by RequestNotificationPermissions. An alternative added to the variant without
          // a branch above would also land here and print this name, with no compile error.
          return "RequestNotificationPermissions(..)";
        }
      },
      event.value);
}

}  // namespace kivoui::windowing::native
