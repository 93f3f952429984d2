// A viewer joining a session on a local session-sharing server: a sharer's real bash output
// reaches the viewer's real terminal model over the websocket; failures give the user's notices;
// a reader's actions send nothing.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "shared_session/local_server.h"
#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/shared_session/protocol/json_write.h"
#include "terminal/shared_session/server_urls.h"
#include "terminal/shared_session/sharer/ordered_events.h"
#include "terminal/shared_session/viewer/session.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using testing::LocalSessionServer;

// Plays both ends of a shared session in one process and checks what the viewer's side ends up
// with. A ViewerPane ties a Model, a session and a terminal manager together. The session yields
// network events from connect() and wait(), and handle() passes them to the manager, which changes
// the terminal's status and calls the RecordingView that the tests read. Nothing moves unless a
// test pumps, so checks on network results come after pump_until(). The bash test builds a second
// Model as the sharer and relays its numbered events through the server.
struct Model {
  Model(model::SharedSessionStatus status, std::optional<model::OrderedEventSender> ordered = std::nullopt) {
    model::TerminalModelOptions options{size};
    options.shared_session_status = status;
    options.ordered_events = std::move(ordered);
    auto list = std::make_unique<model::grid::GridHandler>(size, 10000, [](model::grid::GridEvent) {}, false, true, true);
    // The raw pointer and the hooks are taken while `list` still owns the grid; after the move
    // below `list` is null. Moving the unique_ptr does not relocate the grid, so `grid` stays good
    // for as long as the terminal model keeps it.
    grid = list.get();
    hooks = std::make_unique<model::OneGridHooks>(*list);
    terminal = std::make_shared<model::TerminalModel>(channels.first, std::move(options), std::move(list), hooks.get());
  }
  // Reads from the first history row to the last, cuts the text at newlines and strips trailing
  // spaces. Blank lines at the end are dropped but blank lines in the middle stay: "R  \n\n5\n"
  // gives "R", "", "5".
  std::vector<std::string> lines(bool styled = false) const {
    model::grid::GridHandler::TextOptions options;
    options.styled = styled;
    options.all_rows = true;
    const std::string text = grid->text_in_rows({0, 0}, {grid->total_rows() - 1, size.columns - 1}, options);
    std::vector<std::string> out;
    std::size_t start = 0;
    // With `<=` the piece after a final newline is also taken, as an empty line that the trimming
    // at the end removes. The loop ends because the last piece sets `start` to text.size() + 1.
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
      start = end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  // The 24 by 80 agrees with window_size in joined() and with the winsize given to the pty, so the
  // sharer's and the viewer's grids wrap at the same column and can be compared line by line.
  model::grid::GridSize size{24, 80, 8, 16};
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  // Declared before `terminal` because the model is given a bare pointer to the hooks: members are
  // destroyed in reverse order, so this owner lets go of the model first.
  std::unique_ptr<model::OneGridHooks> hooks;
  model::grid::GridHandler* grid = nullptr;
  std::shared_ptr<model::TerminalModel> terminal;
};

// Stands in for the viewer's user interface. Calls that the tests check leave their trace in a
// public field; the other overrides are empty just to satisfy the interface.
class RecordingView final : public viewer::ViewerTerminalView {
 public:
  void show_toast(std::string text) override { toasts.push_back(std::move(text)); }
  void join_as_viewer(const std::string& viewer_id, kivo_core::interned_text::Key, std::shared_ptr<const std::string>,
                      const protocol::ParticipantList&) override {
    joined_as = viewer_id;
  }
  // Follows from joined_as, so it turns true once join_as_viewer() has been given a non-empty id.
  bool has_session_state() const override { return !joined_as.empty(); }
  void update_participants(const protocol::ParticipantList&) override {}
  void update_presence(const protocol::ParticipantPresenceUpdate&) override {}
  void set_reconnecting_banner(bool shown) override { banner = shown; }
  void on_role_changed(const std::string&, protocol::ParticipantRoleChangedReason, protocol::Role) override {}
  void on_role_request_in_flight(const std::string&) override {}
  void on_role_request_response(std::optional<protocol::Role>) override {}
  void apply_remote_input(const std::string&, const std::vector<editor::buffer::Operation>& operations) override {
    // Adds up operations, not calls, so a test can tell a batch applied in part from one applied
    // whole.
    remote_operations += operations.size();
  }
  void restore_pending_command() override { ++restored_commands; }
  void end_session() override { ended = true; }
  void apply_active_prompt(const protocol::ActivePrompt&) override {}

  std::vector<std::string> toasts;
  std::string joined_as;
  bool banner = false;
  bool ended = false;
  int restored_commands = 0;
  std::size_t remote_operations = 0;
};

// Builds the participant list with sharer "s" and a single viewer "v1", whose role is the
// argument. The role is pasted into the JSON without escaping, so it must be a plain role name
// such as Reader or Executor.
std::string participants(std::string_view viewer_role) {
  const auto info = [](std::string_view id, std::string_view uid) {
    return std::string(R"({"id":")") + std::string(id) + R"(","profile_data":{"firebase_uid":")" + std::string(uid) +
           R"(","display_name":"n","photo_url":null,"email":null,"input_replica_id":"r"},"selection":"None"})";
  };
  return R"({"sharer":{"info":)" + info("s", "sharer-uid") + R"(},"viewers":[{"info":)" + info("v1", "viewer-uid") +
         R"(,"role":")" + std::string(viewer_role) +
         R"(","is_present":true}],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})";
}

// The viewer_id "v1" matches the one viewer in participants(), and that entry's role decides
// whether the pane becomes a reader or an editor. The scrollback holds one block of two raw bytes
// that cannot be read as a record, which the bash test counts.
std::string joined(std::string_view viewer_role) {
  return R"({"JoinedSuccessfully":{"scrollback":{"blocks":[{"raw":[1,2]}],"is_alt_screen_active":false},)"
         R"("active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
         R"("participant_list":)" + participants(viewer_role) +
         R"(,"viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})";
}

// A viewer pane: its model, its session and its terminal manager.
struct ViewerPane {
  // The callback captures `this` to store the count of restored blocks, so a pane must stay where
  // it was built. The session and the manager share one terminal model, which is why `model` is
  // declared ahead of both.
  explicit ViewerPane() : session(model.terminal, model.size, [this](auto blocks) { restored = blocks.size(); }) {}
  // Takes the events that connect() and wait() return. Dropping that return value would leave the
  // terminal status and the view unchanged.
  void handle(const std::vector<viewer::ViewerNetworkEvent>& events) {
    for (const auto& e : events) manager.handle_event(e);
  }
  // Polls until `done` holds or the deadline passes.
  template <class Done>
  bool pump_until(Done done, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds succeeds without
    // polling. Each wait is given 20 ms, which keeps the deadline check frequent.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      handle(session.wait(20ms));
    }
    return true;
  }

  Model model{model::SharedSessionStatus::ViewPending};
  std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
  viewer::ViewerSession session;
  viewer::ViewerTerminalManager manager{model.terminal, view};
  std::size_t restored = 0;
};

// Runs `script` in bash in a real pty and hands each read to `feed`.
void run_in_pty(const std::string& script, const std::function<void(std::string_view)>& feed) {
  int master = -1;
  winsize size{24, 80, 0, 0};
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    // The two flags keep the machine's bash startup files from adding output. The _exit() after it
    // is reached only when execl() fails, and it leaves the child without running the exit
    // handlers copied from the test process.
    execl("/bin/bash", "bash", "--norc", "--noprofile", "-c", script.c_str(), nullptr);
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Ten seconds without output ends the reading, so a stuck script cannot hang the test here.
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux a read from the master fails with EIO once the child's side is closed, so a
    // negative result is the usual end of output, not just zero.
    if (n <= 0) break;
    feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  // Closing the master before waitpid() hangs up the child's terminal, so a shell still running
  // after the timeout gets SIGHUP instead of being waited for while it sits idle. The wait then
  // reaps the child.
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(ViewerJoin, TheSharersBashOutputReachesTheViewersScreen) {
  LocalSessionServer server([](const std::string& path, const std::string&) {
    EXPECT_EQ(path, join_path("4c1f2a9e-0000-4000-8000-000000000001"));
    return std::vector<std::string>{joined("Reader")};
  });
  ViewerPane pane;
  pane.handle(pane.session.connect(server.url() + join_path("4c1f2a9e-0000-4000-8000-000000000001"), {"anon", "secret-token"}));
  ASSERT_TRUE(pane.pump_until([&] { return pane.session.joined(); }));
  EXPECT_EQ(pane.view->joined_as, "v1");
  EXPECT_EQ(pane.restored, 0u);  // the one block was not a record: left out, counted
  EXPECT_EQ(pane.session.unreadable_blocks(), 1u);
  EXPECT_EQ(pane.model.terminal->shared_session_status(), model::SharedSessionStatus::ActiveReader);

  // The sharer: a real bash whose output drives a real sharing model; its ordered events are
  // numbered, compressed and relayed by the server.
  auto [events_tx, events_rx] = sync::unbounded<model::OrderedTerminalEvent>();
  // The sharer's model holds the sending end of the channel, so advancing its parser puts ordered
  // events in events_rx.
  Model sharer(model::SharedSessionStatus::ActiveSharer, events_tx);
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;
  sharer::OrderedEventNumbering numbering;
  std::uint64_t sent = 0;
  run_in_pty(R"(printf '\e[1;31mR\e[0m\n'; seq 1 5000)", [&](std::string_view bytes) {
    processor.advance(*sharer.terminal, bytes, replies);
    // Drains without blocking what the last chunk produced. One read may give several events or
    // none, and draining after each read keeps them in the order they were made before they are
    // numbered.
    while (auto event = events_rx.try_recv()) {
      std::string text = "{\"OrderedTerminalEvent\":";
      // The number is assigned here, just before the broadcast, so sending order and number order
      // agree. The "s" is the sharer's id from participants().
      protocol::write(text, numbering.number(*event, "s"));
      text += "}";
      server.broadcast(std::move(text));
      ++sent;
    }
  });
  ASSERT_GT(sent, 0u);
  // numbering.next() is the number the next event would get. The viewer expecting that same number
  // means that the events sent so far have been consumed, which is a firmer signal than waiting
  // for some text to appear.
  ASSERT_TRUE(pane.pump_until([&] {
    return pane.session.event_loop() && pane.session.event_loop()->next_event_no() == numbering.next();
  })) << "applied up to " << pane.session.event_loop()->next_event_no().value_or(0) << " of " << numbering.next();

  // The output is one coloured line plus 5000 numbers, 5001 lines in all, which fits the 10000
  // history rows; that is why the first line can still be checked after the screen has scrolled.
  const auto lines = pane.model.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "5000");
  EXPECT_EQ(lines.front(), "R");
  EXPECT_EQ(lines, sharer.lines());
  const auto styled = pane.model.lines(true);
  // The plain text of this line is just "R", so a 31 can only come from the red colour code, which
  // shows that styling survived the relay.
  EXPECT_NE(styled.front().find("31"), std::string::npos) << styled.front();
  EXPECT_EQ(pane.session.event_loop()->failed_expansions(), 0u);

  // The join went out first and whole; the viewer's token is in it, as the server needs.
  const auto received = server.received();
  ASSERT_FALSE(received.empty());
  // rfind() with position 0 compares only at the start of the string, so this is a prefix test.
  EXPECT_EQ(received.front().rfind(R"({"Initialize":{"viewer_id":null,"user_id":{"anonymous_id":"anon")", 0), 0u);
}

TEST(ViewerJoin, FailedJoinsShowTheirNotices) {
  const struct {
    std::string reply;
    std::string_view toast;
  } cases[] = {
      {R"({"FailedToJoin":{"reason":"SessionNotFound"}})", "Shared session not found."},
      {R"({"FailedToJoin":{"reason":"WrongPassword"}})", "Invalid session sharing link."},
      {R"({"FailedToJoin":{"reason":"InternalServerError"}})", "Failed to join shared session."},
  };
  // Each case gets its own server and pane, so the exact comparison of `toasts` also proves that a
  // failed join gives one notice and not two.
  for (const auto& c : cases) {
    LocalSessionServer server([&](const std::string&, const std::string&) { return std::vector<std::string>{c.reply}; });
    ViewerPane pane;
    pane.handle(pane.session.connect(server.url() + join_path("x"), {"anon", std::nullopt}));
    ASSERT_TRUE(pane.pump_until([&] { return !pane.view->toasts.empty(); }));
    EXPECT_EQ(pane.view->toasts, std::vector<std::string>{std::string(c.toast)});
    EXPECT_FALSE(pane.session.joined());
  }
  // A server that is not wss off loopback is never contacted.
  ViewerPane pane;
  pane.handle(pane.session.connect("ws://sessions.example/sessions/join/x", {"anon", std::nullopt}));
  // Checked without pumping: the refusal is among the events that connect() itself returns.
  EXPECT_EQ(pane.view->toasts, std::vector<std::string>{"Failed to connect. Please try again later."});
  // A loopback server that is not there: the connect runs off the caller's thread and fails there.
  ViewerPane missing;
  missing.handle(missing.session.connect("ws://127.0.0.1:1/sessions/join/x", {"anon", std::nullopt}));
  // An empty list right after connect() shows that this failure was not returned directly, unlike
  // the refusal above; it has to arrive through the pumping that follows.
  EXPECT_TRUE(missing.view->toasts.empty());
  ASSERT_TRUE(missing.pump_until([&] { return !missing.view->toasts.empty(); }, 10s));
  EXPECT_EQ(missing.view->toasts, std::vector<std::string>{"Failed to connect. Please try again later."});
}

TEST(ViewerJoin, AReadersEnterSendsNoCommandAndAnEditorsDoes) {
  // The server's handler captures this by reference and reads it when it answers a join, so it
  // must be changed before the next pane connects.
  std::string role = "Reader";
  LocalSessionServer server([&](const std::string&, const std::string&) { return std::vector<std::string>{joined(role)}; });
  {
    ViewerPane reader;
    reader.handle(reader.session.connect(server.url() + join_path("x"), {"anon", std::nullopt}));
    ASSERT_TRUE(reader.pump_until([&] { return reader.session.joined(); }));
    // The manager does not send. It returns a message for the caller to pass to the session, and
    // an empty result here means there is nothing to pass.
    EXPECT_FALSE(reader.manager.execute_command("b0", "rm -rf ~"));
    EXPECT_FALSE(reader.manager.write_to_pty("v1", "\r"));
    EXPECT_FALSE(reader.manager.update_input({{"v1", "b0", 0}, {"{}"}}));
  }
  role = "Executor";
  ViewerPane editor;
  // An edit made before the join is kept, then sent after it.
  editor.session.send(protocol::viewer_upstream::UpdateInput{{{"v1", "b0", 0}, {"{}"}}});
  editor.handle(editor.session.connect(server.url() + join_path("x"), {"anon", std::nullopt}));
  ASSERT_TRUE(editor.pump_until([&] { return editor.session.joined(); }));
  EXPECT_EQ(editor.model.terminal->shared_session_status(), model::SharedSessionStatus::ActiveExecutor);
  auto command = editor.manager.execute_command("b0", "ls");
  ASSERT_TRUE(command);
  editor.session.send(std::move(*command));
  const auto has = [&](std::string_view prefix) {
    for (const auto& text : server.received()) {
      if (text.starts_with(prefix)) return true;
    }
    return false;
  };
  ASSERT_TRUE(editor.pump_until([&] { return has(R"({"ExecuteCommand":{"buffer_id":"b0","command":"ls"}})"); }, 10s));
  EXPECT_TRUE(has(R"({"UpdateInput":{"id":{"participant_id":"v1")"));
  // The server outlives the reader's pane and its log covers both connections, so a total of one
  // means that the editor's command is the only one that arrived.
  std::size_t readers_messages = 0;
  for (const auto& text : server.received()) readers_messages += text.starts_with(R"({"ExecuteCommand")") ? 1 : 0;
  EXPECT_EQ(readers_messages, 1u);

  // A command that did not run comes back to the input, whatever the reason.
  server.broadcast(R"({"CommandExecutionRequestFailed":{"id":"c","reason":"StaleBuffer"}})");
  ASSERT_TRUE(editor.pump_until([&] { return editor.view->restored_commands == 1; }, 10s));
  EXPECT_EQ(editor.view->toasts.back(), "Failed to execute command. Please try again.");

  // Remote edits reach the input whole, or not at all when one operation of the batch is bad.
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput, true);
  // Wraps the given operations in one update from sharer "s" for buffer "b0". The strings are not
  // checked here, so a test can put in an operation that does not parse.
  const auto input_updated = [](std::vector<std::string_view> ops) {
    protocol::InputUpdate update{{"s", "b0", 0}, {}};
    for (auto op : ops) update.ops.emplace_back(op);
    std::string text = R"({"InputUpdated":)";
    protocol::write(text, update);
    return text + "}";
  };
  constexpr std::string_view undo = R"({"Undo":{"lamport_timestamp":{"replica_id":"r","value":1},"versions":{},"operations":[]}})";
  // The first batch pairs a good operation with a bad one and must add nothing; the second adds
  // two. Had the good half of the first been applied, the total would be 1 or 3, not the 2
  // expected below.
  server.broadcast(input_updated({undo, "\"Edit\""}));
  server.broadcast(input_updated({undo, undo}));
  ASSERT_TRUE(editor.pump_until([&] { return editor.view->remote_operations > 0; }, 10s));
  EXPECT_EQ(editor.view->remote_operations, 2u);
  // The flag is set outside the pane and would outlast it, so it is switched off again before
  // later tests run.
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput, false);

  server.broadcast(R"({"SessionEnded":{"reason":"InactivityLimitReached"}})");
  ASSERT_TRUE(editor.pump_until([&] { return editor.view->ended; }, 10s));
  EXPECT_EQ(editor.view->toasts.back(), "Sharing ended due to sharer inactivity");
  EXPECT_EQ(editor.model.terminal->shared_session_status(), model::SharedSessionStatus::FinishedViewer);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
