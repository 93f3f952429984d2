// The warning shown before something that runs processes closes: what is at stake, the dialog
// that asks, and the texts it shows.
//
// Contract: UI thread only. The dialog emits exactly one `QuitWarningDialogEvent` for the answer
// and is dropped by whoever shows it; its callbacks hold only ids, so an answer that arrives after
// the pane, tab or window went away does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/app_context.h"

namespace kivo::quit_warning {

enum class QuitWarningScope : std::uint8_t { Pane = 0, Tab = 1, Window = 2, App = 3 };

struct QuitWarningSummary {
  QuitWarningScope scope = QuitWarningScope::Pane;
  std::uint32_t running_processes = 0;
  std::uint32_t windows = 0;  // distinct windows among the running processes
  std::uint32_t tabs = 0;     // distinct tabs among them
  std::uint32_t shared_sessions = 0;
  bool unsaved_changes = false;
  // A Tab scope's number of tabs that would close, busy or not: one tab is "this tab".
  std::uint32_t tabs_closing = 1;
};

// True when the setting asks for warnings and something would be lost.
bool should_warn(const QuitWarningSummary& summary, bool show_warning_setting);

// "Close pane?" and the like.
std::string title(const QuitWarningSummary& summary);
// One line per thing at stake, joined with newlines.
std::string body(const QuitWarningSummary& summary);

// The setting that asks for a warning, which the "Don't show again." box turns off: the warning
// before closing what runs, or the question before closing a session the user shares.
enum class QuitWarningSetting : std::uint8_t { ShowWarningBeforeQuitting = 0, ShouldConfirmCloseSession = 1 };

struct QuitWarning {
  QuitWarningSummary summary;
  QuitWarningSetting setting = QuitWarningSetting::ShowWarningBeforeQuitting;
  std::function<void(kivoui::core::AppContext&)> on_confirm;
  std::function<void(kivoui::core::AppContext&)> on_cancel;
  std::function<void(kivoui::core::AppContext&)> on_show_running_processes;
};

enum class QuitWarningAnswer : std::uint8_t { Confirm = 0, ShowRunningProcesses = 1, Cancel = 2 };
// The dialog's buttons, first to last: confirm, "Show running processes" where something can
// show them, "Cancel".
std::vector<std::string> button_labels(const QuitWarning& warning);

struct QuitWarningDialogEvent {
  QuitWarningAnswer answer;
  std::function<void(kivoui::core::AppContext&)> callback;  // may be empty
};

// Enter confirms, Escape cancels; the buttons answer when clicked.
class QuitWarningDialog final : public kivoui::core::View {
 public:
  QuitWarningDialog(QuitWarning warning, kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "QuitWarningDialog"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  static void register_actions(kivoui::core::AppContext& app);

  // Hands the answer and its callback to the host, once.
  void answer(QuitWarningAnswer answer, kivoui::core::ViewContext& cx);

  // The "Don't show again." box: ticked, any answer turns the warnings off.
  void toggle_dont_show_again(kivoui::core::ViewContext& cx);
  bool dont_show_again() const { return dont_show_again_; }
  const std::string& title_text() const { return title_; }
  const std::string& body_text() const { return body_; }
  std::vector<std::string> button_labels() const;

 private:
  QuitWarning warning_;
  std::string title_;
  std::string body_;
  kivoui::fonts::FamilyId font_ = 0;
  bool answered_ = false;
  bool dont_show_again_ = false;
  template <class Group, class Setting>
  void follow_setting(kivoui::core::ViewContext& cx);
};

struct QuitWarningDontShowAgainAction : kivoui::ActionBase<QuitWarningDontShowAgainAction> {
  std::string debug() const override { return "QuitWarningDontShowAgainAction"; }
};

struct QuitWarningAction : kivoui::ActionBase<QuitWarningAction> {
  explicit QuitWarningAction(QuitWarningAnswer a) : answer(a) {}
  std::string debug() const override { return "QuitWarningAction"; }
  QuitWarningAnswer answer;
};

}  // namespace kivo::quit_warning
