// A viewer's pane over a local session-sharing server: the network's reports reach the viewer's
// terminal manager (a missing session gives its notice), and the pane's Enter and keys leave only
// for an editor.
#include "terminal/shared_session/viewer/viewer_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "shared_session/local_server.h"
#include "terminal/event_listener.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;

// Runs a real viewer pane inside a test app and judges it by the notices it raises, the terminal's
// sharing status and the messages the server received. The Pane fixture builds the terminal model,
// hands it to the pane under test with the network settings, and pumps the app so that network
// results reach the Notices view. enter_and_type() then makes the user's input, which has meaning
// only after joined() holds. sent() counts what arrived at the server.
class Notices final : public viewer::ViewerTerminalView {
 public:
  void show_toast(std::string text) override { toasts.push_back(std::move(text)); }
  void join_as_viewer(const std::string& id, kivo_core::interned_text::Key, std::shared_ptr<const std::string>,
                      const protocol::ParticipantList&) override {
    joined_as = id;
  }
  bool has_session_state() const override { return !joined_as.empty(); }
  void update_participants(const protocol::ParticipantList&) override {}
  void update_presence(const protocol::ParticipantPresenceUpdate&) override {}
  void set_reconnecting_banner(bool) override {}
  void on_role_changed(const std::string&, protocol::ParticipantRoleChangedReason, protocol::Role) override {
    // Counts a call for whichever participant it names, so a test can wait for a change that
    // should leave this pane alone.
    ++role_changes;
  }
  void on_role_request_in_flight(const std::string&) override {}
  void on_role_request_response(std::optional<protocol::Role>) override {}
  void apply_remote_input(const std::string&, const std::vector<editor::buffer::Operation>&) override {}
  void restore_pending_command() override {}
  void end_session() override {}
  void apply_active_prompt(const protocol::ActivePrompt&) override {}
  std::vector<std::string> toasts;
  std::string joined_as;
  int role_changes = 0;
};

// Gives a join with no scrollback. The viewer_id "v1" matches the single entry under viewers, and
// the role placed there is the one the pane takes on.
std::string joined(std::string_view role) {
  const auto info = [](const char* id, const char* uid) {
    return std::string(R"({"id":")") + id + R"(","profile_data":{"firebase_uid":")" + uid +
           R"(","display_name":"n","input_replica_id":"r"},"selection":"None"})";
  };
  return R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},"active_prompt":"PS1",)"
         R"("latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},"participant_list":{"sharer":{"info":)" +
         info("s", "sharer-uid") + R"(},"viewers":[{"info":)" + info("v1", "viewer-uid") + R"(,"role":")" +
         std::string(role) +
         R"(","is_present":true}],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]},)"
         R"("viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})";
}

struct Pane {
  // Declared first and so destroyed last: the pane's handle, the view and the model are let go
  // while the app still exists.
  kivoui::testing::TestApp t;
  model::grid::GridSize size{24, 80, 8, 16};
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::unique_ptr<model::OneGridHooks> hooks;
  std::shared_ptr<model::TerminalModel> terminal;
  std::shared_ptr<Notices> view = std::make_shared<Notices>();
  // Optional because the handle comes from create(), which needs the app's context and so runs in
  // the constructor's body.
  std::optional<kivoui::core::ModelHandle<viewer::ViewerPane>> pane;

  explicit Pane(const std::string& base) {
    model::TerminalModelOptions options{size};
    options.shared_session_status = model::SharedSessionStatus::ViewPending;
    auto list = std::make_unique<model::grid::GridHandler>(size, 1000, [](model::grid::GridEvent) {}, false, true, true);
    // Must come before the move on the next line, which leaves `list` null.
    hooks = std::make_unique<model::OneGridHooks>(*list);
    terminal = std::make_shared<model::TerminalModel>(channels.first, std::move(options), std::move(list), hooks.get());
    viewer::ViewerNetworkDeps deps;
    deps.session_id = "S";
    deps.model = terminal;
    deps.size = size;
    // Copies `base`, because the constructor's argument is only a reference and this function is
    // kept for later use.
    deps.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
    deps.anonymous_id = "anon";
    deps.collaborative_input = true;
    // Ten milliseconds is far below the 200 ms and 100 ms pauses used in the tests, so a batch
    // held back by this setting would have left before they check that nothing was sent.
    deps.timings.write_batch = 10ms;
    pane = t.update([&](AppContext& cx) { return viewer::ViewerPane::create(cx, std::move(deps), view); });
  }
  // Runs the app until `done` holds or the time is up. With a condition that is never true it
  // simply keeps the app running for the given time, and the false result is ignored.
  template <class F>
  bool pump_until(F&& done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps only when the app had nothing to run, which leaves time for the network without
      // spinning.
      if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Makes both kinds of input, a command and raw keys, in one update. It does not look at the
  // role: whether anything leaves is up to the pane.
  void enter_and_type() {
    t.update([&](AppContext& cx) {
      cx.update_model(*pane, [](viewer::ViewerPane& p, viewer::ViewerPane::Context& pc) {
        p.execute_command("b0", "rm -rf ~", pc);
        p.write_to_pty("y\r", pc);
      });
    });
  }
  bool joined() {
    return t.app->read([&](const AppContext& cx) {
      return cx.read_model(cx.read_model(*pane).network()).state() == viewer::ViewerNetworkState::Joined;
    });
  }
};

// Looks through everything this server has received, so messages from an earlier pane on the same
// server count as well.
std::size_t sent(const testing::LocalSessionServer& server, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& text : server.received()) n += text.starts_with(prefix) ? 1 : 0;
  return n;
}

TEST(ViewerPane, AMissingSessionGivesItsNotice) {
  testing::LocalSessionServer server([](const std::string&, const std::string&) {
    return std::vector<std::string>{R"({"FailedToJoin":{"reason":"SessionNotFound"}})"};
  });
  Pane p(server.url());
  ASSERT_TRUE(p.pump_until([&] { return !p.view->toasts.empty(); }));
  EXPECT_EQ(p.view->toasts, std::vector<std::string>{"Shared session not found."});
  EXPECT_FALSE(p.joined());
}

TEST(ViewerPane, AReadersEnterAndKeysSendNothingAndAnEditorsDo) {
  std::string role = "Reader";
  testing::LocalSessionServer server([&](const std::string&, const std::string&) {
    return std::vector<std::string>{joined(role)};
  });
  {
    Pane reader(server.url());
    ASSERT_TRUE(reader.pump_until([&] { return reader.joined(); }));
    EXPECT_EQ(reader.view->joined_as, "v1");
    EXPECT_EQ(reader.terminal->shared_session_status(), model::SharedSessionStatus::ActiveReader);
    reader.enter_and_type();
    // Gives a wrongly sent message time to arrive; without this pause the two zero counts could
    // pass just because nothing had been delivered yet.
    reader.pump_until([] { return false; }, 200ms);
    EXPECT_EQ(sent(server, R"({"ExecuteCommand")"), 0u);
    EXPECT_EQ(sent(server, R"({"WriteToPty")"), 0u);
  }
  role = "Executor";
  Pane editor(server.url());
  ASSERT_TRUE(editor.pump_until([&] { return editor.joined(); }));
  editor.enter_and_type();
  // Exactly one of each is expected over both connections, so a late message from the reader would
  // also make this fail.
  ASSERT_TRUE(editor.pump_until([&] {
    return sent(server, R"({"ExecuteCommand")") == 1 && sent(server, R"({"WriteToPty")") == 1;
  }));
}

TEST(ViewerPane, TheRoleTheServerGivesThisViewerDecidesWhatItsEnterSends) {
  testing::LocalSessionServer server([](const std::string&, const std::string&) {
    return std::vector<std::string>{joined("Executor")};
  });
  Pane p(server.url());
  ASSERT_TRUE(p.pump_until([&] { return p.joined(); }));
  // Takes the model's lock for a single read and releases it on return, so the app can go on
  // changing the model between two polls.
  const auto status = [&] {
    std::lock_guard guard(p.terminal->lock());
    return p.terminal->shared_session_status();
  };
  ASSERT_EQ(status(), model::SharedSessionStatus::ActiveExecutor);
  // The sharer went idle: the editor is a reader now, and is told why.
  server.broadcast(R"({"ParticipantRoleChanged":{"participant_id":"v1","reason":"InactivityLimitReached","role":"Reader"}})");
  ASSERT_TRUE(p.pump_until([&] { return status() == model::SharedSessionStatus::ActiveReader; }));
  EXPECT_EQ(p.view->toasts, std::vector<std::string>{"Editing permissions were revoked because the sharer is idle"});
  // Typed while demoted, with no check at this point. The count of one command at the end of the
  // test covers it: had this one been sent, there would be two.
  p.enter_and_type();
  // Another viewer's new role is not this pane's.
  server.broadcast(R"({"ParticipantRoleChanged":{"participant_id":"v2","reason":"UpdatedBySharer","role":"Executor"}})");
  // The status is meant to stay the same and so cannot be waited for. The call count can: one for
  // this pane's own change and one for "v2".
  ASSERT_TRUE(p.pump_until([&] { return p.view->role_changes == 2; }));
  EXPECT_EQ(status(), model::SharedSessionStatus::ActiveReader);
  // A granted request makes it an editor again.
  server.broadcast(R"({"RoleRequestResponse":{"Approved":{"new_role":"Executor"}}})");
  ASSERT_TRUE(p.pump_until([&] { return status() == model::SharedSessionStatus::ActiveExecutor; }));
  p.enter_and_type();
  ASSERT_TRUE(p.pump_until([&] { return sent(server, R"({"ExecuteCommand")") == 1; }));
  // Leaves time for a surplus command to show up before the exact count is taken.
  p.pump_until([] { return false; }, 100ms);
  EXPECT_EQ(sent(server, R"({"ExecuteCommand")"), 1u);
  // The only notice is the one about the idle sharer; neither the other viewer's change nor the
  // approval added another.
  EXPECT_EQ(p.view->toasts.size(), 1u);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
