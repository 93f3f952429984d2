// The close and quit warnings say what would end, in the scope's own words, and their
// "Don't show again." box turns the warnings off.
#include <gtest/gtest.h>

#include "quit_warning/quit_warning.h"
#include "settings/declare.h"
#include "settings/general_settings.h"
#include "workspace_harness.h"

namespace kivo::quit_warning {
namespace {

using kivo::terminal::general_settings::GeneralSettings;
using kivo::terminal::general_settings::ShowWarningBeforeQuitting;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

QuitWarningSummary summary(QuitWarningScope scope, std::uint32_t processes, std::uint32_t windows, std::uint32_t tabs,
                           std::uint32_t tabs_closing = 1, std::uint32_t shared = 0, bool unsaved = false) {
  QuitWarningSummary s;
  s.scope = scope;
  s.running_processes = processes;
  s.windows = windows;
  s.tabs = tabs;
  s.tabs_closing = tabs_closing;
  s.shared_sessions = shared;
  s.unsaved_changes = unsaved;
  return s;
}

TEST(QuitWarningText, TitleAndBodyFollowTheScopeAndTheCounts) {
  struct Case {
    QuitWarningSummary summary;
    std::string title;
    std::string body;
  } cases[] = {
      {summary(QuitWarningScope::Pane, 1, 1, 1), "Close pane?", "You have 1 process running in this pane."},
      {summary(QuitWarningScope::Tab, 1, 1, 1), "Close tab?", "You have 1 process running in this tab."},
      // "Close other tabs" over two busy tabs: never "in this tab".
      {summary(QuitWarningScope::Tab, 2, 1, 2, 2), "Close tabs?", "You have 2 processes running in 2 tabs."},
      {summary(QuitWarningScope::Tab, 1, 1, 1, 3), "Close tabs?", "You have 1 process running."},
      {summary(QuitWarningScope::Window, 3, 1, 2), "Close window?",
       "You have 3 processes running in 2 tabs in this window."},
      // The windows are named, never the tabs, once there are several.
      {summary(QuitWarningScope::App, 4, 2, 5), "Quit Kivo?", "You have 4 processes running in 2 windows."},
      {summary(QuitWarningScope::App, 2, 1, 2), "Quit Kivo?", "You have 2 processes running in 2 tabs."},
      {summary(QuitWarningScope::Window, 0, 0, 0, 1, 2), "Close window?", "You are sharing 2 sessions in this window."},
      {summary(QuitWarningScope::Pane, 1, 1, 1, 1, 1, true), "Close pane?",
       "You have 1 process running in this pane.\nYou are sharing 1 session in this pane.\n"
       "You have unsaved file changes in this pane."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(title(c.summary), c.title) << c.body;
    EXPECT_EQ(body(c.summary), c.body);
  }
}

TEST(QuitWarningText, ButtonsNameTheAnswerAndLeaveOutWhatNothingCanDo) {
  QuitWarning quit;
  quit.summary = summary(QuitWarningScope::App, 1, 1, 1);
  EXPECT_EQ(button_labels(quit), (std::vector<std::string>{"Yes, quit", "Cancel"}));
  quit.on_show_running_processes = [](kivoui::core::AppContext&) {};
  EXPECT_EQ(button_labels(quit), (std::vector<std::string>{"Yes, quit", "Show running processes", "Cancel"}));
  // Sharing only: nothing runs, so there is nothing to show.
  QuitWarning window;
  window.summary = summary(QuitWarningScope::Window, 0, 0, 0, 1, 2);
  window.on_show_running_processes = [](kivoui::core::AppContext&) {};
  EXPECT_EQ(button_labels(window), (std::vector<std::string>{"Yes, close", "Cancel"}));
}

bool warnings_on(kivo::testing::Harness& h) {
  return h.app->read([](const AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<GeneralSettings>()).get<ShowWarningBeforeQuitting>();
  });
}

TEST(QuitWarningDialog, ATickedBoxTurnsTheWarningsOffWhateverTheAnswerAndFollowsTheSetting) {
  kivo::testing::Harness h;
  h.open();
  auto show = [&] {
    QuitWarning warning;
    warning.summary = summary(QuitWarningScope::Pane, 1, 1, 1);
    return h.app->update([&](AppContext& cx) {
      return cx.add_view<QuitWarningDialog>(h.window, [&](ViewContext& vcx) { return QuitWarningDialog(std::move(warning), vcx); });
    });
  };
  auto dialog = show();
  auto ticked = [&] { return h.app->read([&](const AppContext& cx) { return cx.read_view(dialog).dont_show_again(); }); };
  auto act = [&](auto&& f) { h.app->update([&](AppContext& cx) { cx.update_view(dialog, f); }); };
  ASSERT_TRUE(warnings_on(h));
  EXPECT_FALSE(ticked());

  // Ticking writes nothing; an answer with the box clear writes nothing.
  act([](QuitWarningDialog& d, ViewContext& cx) { d.toggle_dont_show_again(cx); });
  EXPECT_TRUE(warnings_on(h));
  act([](QuitWarningDialog& d, ViewContext& cx) { d.toggle_dont_show_again(cx); });
  act([](QuitWarningDialog& d, ViewContext& cx) { d.answer(QuitWarningAnswer::Cancel, cx); });
  EXPECT_TRUE(warnings_on(h));

  // Ticked, even the cancelling answer turns them off.
  dialog = show();
  act([](QuitWarningDialog& d, ViewContext& cx) { d.toggle_dont_show_again(cx); });
  act([](QuitWarningDialog& d, ViewContext& cx) { d.answer(QuitWarningAnswer::Cancel, cx); });
  EXPECT_FALSE(warnings_on(h));

  // Opened while they are off, the box is ticked; turned on meanwhile, it clears, and a second
  // answer of the same dialog changes nothing: the box sets the warnings off, never toggles them.
  dialog = show();
  EXPECT_TRUE(ticked());
  h.app->update([](AppContext& cx) { (void)kivo_core::settings::set_setting<GeneralSettings, ShowWarningBeforeQuitting>(cx, true); });
  h.app->run_until_idle();
  EXPECT_FALSE(ticked());
  act([](QuitWarningDialog& d, ViewContext& cx) { d.toggle_dont_show_again(cx); });
  act([](QuitWarningDialog& d, ViewContext& cx) { d.answer(QuitWarningAnswer::Confirm, cx); });
  EXPECT_FALSE(warnings_on(h));
  act([](QuitWarningDialog& d, ViewContext& cx) { d.answer(QuitWarningAnswer::Cancel, cx); });
  EXPECT_FALSE(warnings_on(h));
}

}  // namespace
}  // namespace kivo::quit_warning
