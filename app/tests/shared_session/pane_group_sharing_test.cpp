// A window of the real workspace with real bash panes: the pane's "Share current session" opens
// the share dialog over its pane group, Escape closes it once, and a join link opens a window
// whose one pane views the session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app_services/uri/uri.h"
#include "features/feature_flag.h"
#include "pane_group/terminal_pane.h"
#include "quit_warning/quit_warning.h"
#include "settings/general_settings.h"
#include "settings/session_settings.h"
#include "shared_session/local_server.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/terminal_action.h"
#include "workspace/workspace_harness.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivo::testing::Harness;
using pane_group::PaneGroup;
using pane_group::TerminalPane;
namespace share_event = view::terminal_view_event;

// Exercises session sharing through whole windows: keys and actions go in through the harness, and
// results are read from the pane group, the close warning, the settings and the terminal model of
// each pane. A pane's content leads to its terminal manager, whose model holds the sharing status
// behind a lock. The closing tests set that status directly instead of starting a real share,
// while the join test talks to a local session server. Manager handles are taken before a pane or
// tab is closed, so the status can still be read afterwards.
const TerminalPane& terminal_pane(const PaneGroup& group, const pane_group::PaneId& id) {
  return dynamic_cast<const TerminalPane&>(*group.pane(id)->content);
}

// The status is copied out while the model's lock is held, and the lock is released on return, so
// callers can use this between keys without holding anything.
template <class Manager>
model::SharedSessionStatus share_status(Harness& h, const Manager& manager) {
  return h.app->read([&](const kivoui::core::AppContext& cx) {
    auto& model = cx.read_model(manager).model();
    std::lock_guard guard(model.lock());
    return model.shared_session_status();
  });
}

// The close warning the workspace shows, if any.
const quit_warning::QuitWarningDialog* close_warning(Harness& h) {
  const auto& warning = h.workspace().close_warning();
  if (!warning) return nullptr;
  // The pointer refers to the view itself, so it is good only while that dialog exists; the tests
  // fetch it again after each key.
  return h.app->read([&](const kivoui::core::AppContext& cx) { return &cx.read_view(*warning); });
}


TEST(PaneGroupSharing, TheShareDialogOpensOverItsPaneAndClosesOnce) {
  Harness h(true);
  h.open();
  const auto pane = h.active_group().focused_pane();

  h.dispatch(view::TerminalAction(view::action::OpenShareSessionModal{share_event::ShareSessionSource::CommandPalette}));
  EXPECT_EQ(h.active_group().share_session_modal_pane(), pane);
  // This is a reference to the live view, so the later is_open checks see the dialog's state after
  // Escape and not a copy from now.
  const auto& modal = h.app->read([&](const kivoui::core::AppContext& cx) -> const ShareSessionModal& {
    return cx.read_view(h.active_group().share_session_modal());
  });
  ASSERT_TRUE(modal.is_open());
  // The body's id is kept to tell later whether the keys are with the dialog or have left it.
  const auto body = modal.body()->id();
  const auto labels = h.app->read([&](const kivoui::core::AppContext& cx) {
    std::vector<std::string> out;
    for (const auto& option : cx.read_view(*modal.body()).options()) out.push_back(option.label);
    return out;
  });
  EXPECT_EQ(labels.front(), kShareWithoutScrollback);
  // The dialog has the keys while it is open.
  EXPECT_EQ(h.app->read([&](const kivoui::core::AppContext& cx) { return cx.focused_view(h.window); }), body);

  // Escape is the dialog's Cancel: nothing is shared and the pane has the keys again.
  h.key("escape");
  EXPECT_FALSE(h.active_group().share_session_modal_pane().has_value());
  EXPECT_FALSE(modal.is_open());
  // Whatever has the focus now is remembered, so the late requests below can be shown not to move
  // it.
  const auto focused_after = h.app->read([&](const kivoui::core::AppContext& cx) { return cx.focused_view(h.window); });
  EXPECT_NE(focused_after, body);
  h.app->read([&](const kivoui::core::AppContext& cx) {
    const auto& manager = cx.read_model(terminal_pane(h.active_group(), pane).manager());
    std::lock_guard guard(manager.model().lock());
    EXPECT_EQ(manager.model().shared_session_status(), model::SharedSessionStatus::NotShared);
  });

  // A late second close, and a request for a pane that has gone, change nothing.
  const auto group_handle = h.workspace().tabs().front().pane_group;
  h.app->update([&](kivoui::core::AppContext& cx) {
    cx.update_view(group_handle, [&](PaneGroup& group, kivoui::core::ViewContext& gcx) {
      // The close event is handed straight to the group a second time, with no dialog open to
      // match it.
      group.handle_share_session_modal_event(ShareSessionModalEvent{share_modal_event::Closed{}}, gcx);
      pane_group::PaneId gone = pane;
      // Adding 100000 to the view id makes an id meant to match no pane, as when a request arrives
      // after its pane was closed.
      gone.pane_view_id = kivoui::EntityId{gone.pane_view_id.value + 100000};
      group.share_session(gone, std::nullopt, gcx);
    });
  });
  EXPECT_FALSE(h.active_group().share_session_modal_pane().has_value());
  EXPECT_FALSE(modal.is_open());
  EXPECT_EQ(h.app->read([&](const kivoui::core::AppContext& cx) { return cx.focused_view(h.window); }), focused_after);
}

// Closing a pane whose session the user shares asks first while the session settings say so; the
// share ends before the pane goes. Its "Don't show again." turns that question off, not the
// warnings about running commands.
TEST(PaneGroupSharing, ClosingASharedPaneAsksFirstAndEndsTheShare) {
  Harness h(true);
  h.open();
  // Two splits make three panes, so two can be closed in turn, 3 to 2 to 1, without closing the
  // last one.
  h.key("ctrl-shift-D");
  h.key("ctrl-shift-D");
  // Marks a pane as shared by writing the status into its model, with no server involved. It
  // returns the manager handle because the pane can no longer be looked up by id once it is
  // closed.
  auto share = [&](const pane_group::PaneId& id) {
    auto manager = terminal_pane(h.active_group(), id).manager();
    h.app->read([&](const kivoui::core::AppContext& cx) {
      auto& model = cx.read_model(manager).model();
      std::lock_guard guard(model.lock());
      model.set_shared_session_status(model::SharedSessionStatus::ActiveSharer);
    });
    return manager;
  };
  auto status = [&](const auto& manager) { return share_status(h, manager); };
  auto dialog = [&] { return close_warning(h); };
  const auto shared = h.active_group().focused_pane();
  const auto manager = share(shared);
  ASSERT_TRUE(h.key("ctrl-shift-W"));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->title_text(), "Close pane?");
  EXPECT_EQ(dialog()->body_text(), "You are sharing 1 session in this pane.");
  // Escape must undo nothing and close nothing: all three panes remain and the share goes on.
  h.key("escape");
  EXPECT_EQ(h.active_group().pane_count(), 3u);
  EXPECT_EQ(status(manager), model::SharedSessionStatus::ActiveSharer);

  ASSERT_TRUE(h.key("ctrl-shift-W"));
  // The choice is made while the dialog is still up, and Enter then confirms the close; the
  // setting is read only after both.
  h.dispatch(quit_warning::QuitWarningDontShowAgainAction());
  h.key("enter");
  EXPECT_EQ(dialog(), nullptr);
  // Looking up a closed pane's id gives null, which shows that this very pane went and not a
  // neighbour.
  EXPECT_EQ(h.active_group().pane(shared), nullptr);
  EXPECT_EQ(status(manager), model::SharedSessionStatus::NotShared);
  // Two separate settings are read: the question about shared sessions is off, while the general
  // warning before quitting stays on.
  h.app->read([&](const kivoui::core::AppContext& cx) {
    EXPECT_FALSE(cx.read_model(cx.get_singleton_model<kivo::settings::SessionSettings>()).get<kivo::settings::ShouldConfirmCloseSession>());
    EXPECT_TRUE(cx.read_model(cx.get_singleton_model<general_settings::GeneralSettings>())
                    .get<general_settings::ShowWarningBeforeQuitting>());
  });

  // Unasked now: the share ends and the pane closes at once.
  const auto next = h.active_group().focused_pane();
  // The pane that took the focus is shared as well; otherwise the missing dialog would prove
  // nothing about the setting.
  const auto next_manager = share(next);
  ASSERT_TRUE(h.key("ctrl-shift-W"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(h.active_group().pane_count(), 1u);
  EXPECT_EQ(status(next_manager), model::SharedSessionStatus::NotShared);
}

// A tab whose session the user shares is not closed unasked, and once closed (held for reopening
// or not) nobody goes on watching it. With sharing switched on the question is the shared
// session's own, whose "Don't show again." leaves the running-command warnings on.
TEST(PaneGroupSharing, ClosingASharedTabAsksFirstAndEndsTheShare) {
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::Override;
  // The override is global to the process, so a destructor puts it back even when a failed ASSERT
  // leaves the test early. Being declared before the loop, it also outlives each round's harness.
  struct Reset {
    ~Reset() { kivo_core::features::set_override(FeatureFlag::CreatingSharedSessions, Override::none); }
  } reset;
  // Both rounds must ask and end the share; only the round with sharing on also tries the "Don't
  // show again." choice.
  for (const bool creating_shares : {false, true}) {
    SCOPED_TRACE(creating_shares ? "sharing on" : "sharing off");
    kivo_core::features::set_override(FeatureFlag::CreatingSharedSessions,
                                      creating_shares ? Override::forced_on : Override::forced_off);
    Harness h(true);
    h.open();
    // Taken while the first tab is still active, since the new tab opened below changes which
    // group the harness calls active.
    const auto manager = terminal_pane(h.active_group(), h.active_group().focused_pane()).manager();
    h.app->read([&](const kivoui::core::AppContext& cx) {
      auto& model = cx.read_model(manager).model();
      std::lock_guard guard(model.lock());
      model.set_shared_session_status(model::SharedSessionStatus::ActiveSharer);
    });
    auto status = [&] { return share_status(h, manager); };
    auto dialog = [&] { return close_warning(h); };
    // A second tab keeps the window open when the first one is closed.
    h.key("ctrl-shift-T");
    ASSERT_EQ(h.workspace().tabs().size(), 2u);
    using A = workspace::WorkspaceAction;
    // Index 0 is the shared tab although the new one is in front, so the question must depend on
    // the tab being closed and not on the active one.
    h.dispatch(A(A::CloseTab{0}));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title_text(), "Close tab?");
    EXPECT_EQ(dialog()->body_text(), "You are sharing 1 session in this tab.");
    h.key("escape");
    EXPECT_EQ(h.workspace().tabs().size(), 2u);
    // A cancelled close must leave the share running, not merely keep the tab.
    EXPECT_EQ(status(), model::SharedSessionStatus::ActiveSharer);

    h.dispatch(A(A::CloseTab{0}));
    ASSERT_NE(dialog(), nullptr);
    if (creating_shares) h.dispatch(quit_warning::QuitWarningDontShowAgainAction());
    h.key("enter");
    // The tab may take several turns to go, so the loop runs pending work and draws frames until
    // one tab is left, giving up after 100 turns so that a stuck close fails instead of hanging.
    for (int i = 0; i < 100 && h.workspace().tabs().size() != 1u; ++i) {
      h.app->run_until_idle();
      h.frame();
    }
    ASSERT_EQ(h.workspace().tabs().size(), 1u);
    EXPECT_EQ(status(), model::SharedSessionStatus::NotShared);
    // The settings are compared only in the round that used "Don't show again."; the other round
    // never sent it.
    if (creating_shares) {
      h.app->read([&](const kivoui::core::AppContext& cx) {
        EXPECT_FALSE(cx.read_model(cx.get_singleton_model<kivo::settings::SessionSettings>())
                         .get<kivo::settings::ShouldConfirmCloseSession>());
        EXPECT_TRUE(cx.read_model(cx.get_singleton_model<general_settings::GeneralSettings>())
                        .get<general_settings::ShowWarningBeforeQuitting>());
      });
    }
  }
}

TEST(PaneGroupSharing, AJoinLinkOpensAWindowWhoseOnePaneViewsTheSession) {
  // The server answers by path: the join path for this session id gets one scripted success
  // message with a 24 by 80 window and no blocks, and other paths get an empty list of replies.
  testing::LocalSessionServer server([](const std::string& path, const std::string&) {
    std::vector<std::string> replies;
    if (path != "/sessions/join/4c1f2a9e-0000-4000-8000-00000000000b") return replies;
    replies.push_back(
        R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},)"
        R"("active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
        R"("participant_list":{"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n","input_replica_id":"r"},"selection":"None"}},"viewers":[],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]},)"
        R"("viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})");
    return replies;
  });
  // The join link's action exists only while viewing shared sessions is on, as at every start.
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, true);
  ::setenv("KIVO_INTEGRATION", "1", 1);
  ::setenv("KIVO_SESSION_SHARING_SERVER_URL", server.url().c_str(), 1);
  // The harness is made after the feature flag and the environment variables are set, so they are
  // in place before the application starts up.
  Harness h(true);
  const auto first = h.open();
  // The count is taken before the link is followed, so the check below asks for exactly one window
  // more, whatever was open already.
  const auto windows_before = h.app->read([](const kivoui::core::AppContext& cx) { return cx.window_ids().size(); });
  h.app->update([](kivoui::core::AppContext& cx) {
    cx.dispatch_global_action(kivo::uri::actions::join_shared_session,
                              kivoui::AnyBox::make(std::string("4c1f2a9e-0000-4000-8000-00000000000b")));
  });
  h.app->run_until_idle();
  const auto windows = h.app->read([](const kivoui::core::AppContext& cx) { return cx.window_ids(); });
  ASSERT_EQ(windows.size(), windows_before + 1);
  // The harness works on the window stored in this field, so it is pointed at the new one; from
  // here on the workspace, active group and frames are those of the joined window.
  for (const auto id : windows)
    if (id != first) h.window = id;
  h.frame();
  ASSERT_EQ(h.workspace().tabs().size(), 1u);
  ASSERT_EQ(h.active_group().pane_count(), 1u);
  // The reference is used until the end of the test, so the joined pane must stay open that long.
  const auto& joined = terminal_pane(h.active_group(), h.active_group().focused_pane());
  const auto status = [&] {
    return h.app->read([&](const kivoui::core::AppContext& cx) {
      const auto& manager = cx.read_model(joined.manager());
      std::lock_guard guard(manager.model().lock());
      return manager.model().shared_session_status();
    });
  };
  // Joining goes through a connection to the server and finishes later, so the app is pumped until
  // the status changes; on failure the number of the last status is printed.
  EXPECT_TRUE(h.pump_until([&] { return status() == model::SharedSessionStatus::ActiveReader; }))
      << static_cast<int>(status());
  // A reader's Enter starts no block of its own and asks the sharer for nothing.
  const auto blocks = [&] {
    // Counts the blocks under the model's lock, so one number can be compared before and after the
    // command.
    return h.app->read([&](const kivoui::core::AppContext& cx) {
      const auto& manager = cx.read_model(joined.manager());
      std::lock_guard guard(manager.model().lock());
      return manager.block_list().blocks().size();
    });
  };
  const auto blocks_before = blocks();
  h.app->update([&](kivoui::core::AppContext& cx) {
    // The command is given to the manager directly, below the key handling, so the manager itself
    // has to refuse it for a reader.
    cx.update_model(joined.manager(), [](local_tty::TerminalManager& manager, local_tty::TerminalManager::Context&) {
      manager.execute_command("echo typed-by-a-reader");
    });
  });
  // The condition is never true, so this pumps for the full 300 ms and gives a wrongly sent
  // request time to reach the server before its messages are searched.
  h.pump_until([] { return false; }, 300ms);
  EXPECT_EQ(blocks(), blocks_before);
  // The texts the server received are searched for the request's name, since an unchanged block
  // count alone would not show that the sharer was left unasked.
  for (const auto& text : server.received()) EXPECT_EQ(text.find("ExecuteCommand"), std::string::npos) << text;
  // Nothing runs in a viewed pane: closing its tab asks nothing.
  EXPECT_EQ(h.app->read([&](const kivoui::core::AppContext& cx) { return h.active_group().running_processes(cx); }), 0u);
  // The harness now points at the joined window, so the first one is closed by the id kept from
  // opening it.
  h.app->update([&](kivoui::core::AppContext& cx) { cx.close_window(first); });
  ::unsetenv("KIVO_SESSION_SHARING_SERVER_URL");
  ::unsetenv("KIVO_INTEGRATION");
}

}  // namespace
}  // namespace kivo::terminal::shared_session
