// The share dialog: which start points it offers for a session and which the size limit turns
// off; its buttons; and a real bash pane shared through it to a viewer over a local server.
#include "terminal/shared_session/share_dialog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../terminal_manager/manager_session.h"
#include "settings/register_all.h"
#include "shared_session/local_server.h"
#include "shared_session/viewer_model.h"
#include "support/posted_toasts.h"
#include "terminal/shared_session/pane_share.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/viewer/joined_pane.h"
#include "terminal/shared_session/viewer/viewer_network.h"
#include "terminal_view/view_harness.h"
#include "user_preferences/json_file.h"
#include "semantic_selection/semantic_selection.h"
#include "user_preferences/registration.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;

// A session of blocks of given serialised sizes; counts how often blocks are serialised.
class FakeSession final : public sharer::SharedTerminal {
 public:
  // The size at index i is that of block i, so the expected sums in the tests can be read straight
  // from the list.
  explicit FakeSession(std::vector<std::size_t> sizes) : sizes_(std::move(sizes)) {}
  sync::FairMutex& lock() override { return lock_; }
  std::size_t block_count() const override { return sizes_.size(); }
  bool is_shareable(std::size_t block) const override { return !hidden.contains(block); }
  std::string serialized_block(std::size_t block) const override {
    ++serialised;
    // Only the length matters to the dialog, so a block is filler of the size asked for. Counting
    // happens here, which also covers the blocks serialised later through copy_block.
    return std::string(sizes_[block], 'x');
  }
  // Serialises later, and notes whether the session's lock was free by then.
  std::function<std::string()> copy_block(std::size_t block) const override {
    // The function holds a pointer to this session, so the session must outlive it. Getting the
    // lock by trying proves that nobody holds it at the moment the block is serialised, and it is
    // given back at once.
    return [this, block] {
      if (lock_.try_lock()) {
        ++serialised_unlocked;
        lock_.unlock();
      }
      return serialized_block(block);
    };
  }
  std::string block_id(std::size_t block) const override { return "b" + std::to_string(block); }
  bool alt_screen_active() const override { return alt_screen; }
  bool last_block_long_running() const override { return long_running; }

  // The tests set these directly between refreshes. The two counters are mutable because they grow
  // inside const methods.
  std::set<std::size_t> hidden;
  bool alt_screen = false;
  bool long_running = false;
  mutable std::size_t serialised = 0;
  mutable std::size_t serialised_unlocked = 0;

 private:
  std::vector<std::size_t> sizes_;
  mutable sync::FairMutex lock_;
};

// The parts of an option the tests compare, with equality and printing so that whole lists can be
// checked at once and read in a failure.
struct Offered {
  std::string label;
  bool disabled;
  bool operator==(const Offered&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Offered& o) {
  return out << "{" << o.label << (o.disabled ? ", disabled}" : "}");
}

std::vector<Offered> offered(const ShareSessionModalBody& body) {
  std::vector<Offered> out;
  for (const auto& o : body.options()) out.push_back({o.label, o.disabled});
  return out;
}

TEST(ShareDialog, OffersStartPointsAndDisablesThoseOverTheLimit) {
  const std::string none(kShareWithoutScrollback), block(kShareFromCurrentBlock), screen(kShareFromCurrentScreen),
      whole(kShareFromStartOfSession), selected(kShareFromSelectedBlock);
  // The fields after the limit describe the session's state. Chosen is empty when no start point
  // may be used, and then the start button must be off as well.
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::uint64_t limit;
    std::optional<std::size_t> selected_block;
    bool alt_screen = false;
    bool long_running = false;
    std::vector<Offered> expected;
    std::optional<ShareScope> chosen;
  };
  // A start point costs the sum of its block and all later ones. With sizes 80, 30, 10 and a limit
  // of 60, starting at block 1 takes 40 and fits, while the whole session takes 120 and is off.
  // The first option that fits is the chosen one. Index 9 is measured as the last block, 10, but
  // stays 9 in the chosen scope.
  const std::vector<Case> cases = {
      {"everything fits", {10, 10, 10}, 100, std::nullopt, false, false, {{none, false}, {whole, false}},
       share_scope::ActiveBlock{}},
      {"a selected block goes first", {10, 10, 10}, 100, 1, false, false,
       {{selected, false}, {none, false}, {whole, false}}, share_scope::FromBlock{1}},
      {"only the active block fits", {50, 50, 10}, 100, std::nullopt, false, false, {{none, false}, {whole, true}},
       share_scope::ActiveBlock{}},
      {"a selected block over the limit", {80, 30, 10}, 60, 0, false, false,
       {{selected, true}, {none, false}, {whole, true}}, share_scope::ActiveBlock{}},
      {"a selected block within it", {80, 30, 10}, 60, 1, false, false,
       {{selected, false}, {none, false}, {whole, true}}, share_scope::FromBlock{1}},
      {"past the end is the last block", {80, 30, 10}, 20, 9, false, false,
       {{selected, false}, {none, false}, {whole, true}}, share_scope::FromBlock{9}},
      {"a full-screen program", {10}, 100, std::nullopt, true, false, {{screen, false}, {whole, false}},
       share_scope::ActiveBlock{}},
      {"a long-running command", {10}, 100, std::nullopt, false, true, {{block, false}, {whole, false}},
       share_scope::ActiveBlock{}},
      {"nothing fits", {50, 50}, 10, 0, false, false, {{selected, true}, {none, true}, {whole, true}}, std::nullopt},
  };
  view::testing::ViewHarness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session and body for each case, so no choice or measurement carries over from the one
    // before.
    FakeSession session(c.sizes);
    session.alt_screen = c.alt_screen;
    session.long_running = c.long_running;
    ShareSessionModalBody body(h.appearance);
    body.refresh_options(c.selected_block, session, c.limit);
    EXPECT_EQ(offered(body), c.expected);
    EXPECT_EQ(body.chosen_scope(), c.chosen);
    // The button follows the choice: it is on exactly when some scope is chosen.
    EXPECT_EQ(body.start_enabled(), c.chosen.has_value());
  }
}

TEST(ShareDialog, SerialisesEachBlockOnceWithTheSessionUnlocked) {
  view::testing::ViewHarness h;
  FakeSession session({10, 10, 10, 10});
  ShareSessionModalBody body(h.appearance);
  // The selected block, the active block and the whole session all include the last block, so
  // measuring each option by itself would serialise it three times. The lower limit turns the
  // whole session off, 40 against 25, and must not change the count either.
  for (const std::uint64_t limit : {1000u, 25u}) {
    SCOPED_TRACE(limit);
    // The counters belong to the session, which both rounds share, so they start again from zero.
    session.serialised = session.serialised_unlocked = 0;
    body.refresh_options(2, session, limit);
    EXPECT_EQ(session.serialised, 4u) << "the options' histories overlap: every block is measured once";
    EXPECT_EQ(session.serialised_unlocked, 4u) << "the lock is held only while the blocks are copied";
  }
  // The body still holds the result of the last round, with the limit of 25: blocks 2 and 3 make
  // 20.
  EXPECT_EQ(offered(body)[0].disabled, false) << "the selected block's 20 bytes fit in 25";
  // Hidden blocks at the start point are skipped to the next shareable one.
  session.hidden = {2};
  session.serialised = 0;
  // With block 2 hidden only block 3 is counted, so the size is 10 and not 20.
  EXPECT_EQ(scope_size(session, share_scope::FromBlock{2}), 10u);
}

// Finds the buttons in what was last painted, by their look: a filled or bordered rectangle wider
// than 40. The body must have been painted just before, or the rectangles are those of another
// dialog.
std::vector<kivoui::Rect> buttons_of(const view::testing::ViewHarness& h) {
  std::vector<kivoui::Rect> out;
  for (const auto& layer : h.scene->layers())
    for (const auto& r : layer.rects)
      if ((!std::holds_alternative<std::monostate>(r.background) || r.border.width > 0) &&
          r.bounds.max.x - r.bounds.min.x > 40.f)  // not the radio circles
        out.push_back(r.bounds);
  // Paint order isn't relied on; sorted from the left, index 0 is Cancel and index 1 is Start
  // sharing.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.min.x < b.min.x; });
  return out;
}

// How many actions a click at the middle of `rect` dispatched; whether the one was an `A`.
template <class A>
std::pair<std::size_t, bool> click(view::testing::ViewHarness& h, const kivoui::Rect& rect) {
  // The middle of the rectangle is used so that borders and rounded corners don't matter.
  const kivoui::Vec2 centre = rect.min + (rect.max - rect.min) * 0.5f;
  h.send(kivoui::testing::mouse_down(centre));
  // A click is the press and the release together, and the result read below is that of the
  // release.
  h.send(kivoui::testing::mouse_up(centre));
  if (!h.last_result) return {0, false};
  const auto& actions = h.last_result->actions;
  // The second value is true only for a single action of the type asked for. The first lets a
  // caller tell a click that did nothing from one that did something else.
  return {actions.size(), actions.size() == 1 && dynamic_cast<const A*>(actions[0].action.get())};
}

TEST(ShareDialog, DrawsTheNoticeOnlyWhenSomethingIsOffAndStartOnlyWhenSomethingIsOn) {
  view::testing::ViewHarness h;
  // Painting has two uses: it returns the number of glyphs drawn, and it leaves the scene that
  // buttons_of and click work on.
  const auto paint = [&](const ShareSessionModalBody& body) {
    h.paint(h.t.app->read([&](const AppContext& app) { return body.render(app); }));
    return h.glyphs().size();
  };
  FakeSession small({10, 10});
  ShareSessionModalBody fits(h.appearance);
  fits.refresh_options(std::nullopt, small, 100);
  // Blocks of 10 and 10 take 20 of the 100 allowed, so nothing is off and this count is the base
  // for the comparison below.
  const std::size_t without_notice = paint(fits);
  auto buttons = buttons_of(h);
  ASSERT_EQ(buttons.size(), 2u) << "Cancel, then Start sharing";
  EXPECT_TRUE(click<share_dialog_action::Cancel>(h, buttons[0]).second);
  EXPECT_TRUE(click<share_dialog_action::Start>(h, buttons[1]).second);

  // The same two labels with the second option off: the notice is the only new text.
  ShareSessionModalBody part(h.appearance);
  // The active block takes 95 and fits; the whole session takes 105 and doesn't. The labels are
  // the same as before, so they add no glyphs to the count.
  FakeSession big({10, 95});
  part.refresh_options(std::nullopt, big, 100);
  ASSERT_EQ(offered(part)[1].disabled, true);
  // Spaces are left out, so the bound below holds whether or not a space is drawn as a glyph.
  const std::size_t notice = std::count_if(kSizeLimitNotice.begin(), kSizeLimitNotice.end(), [](char c) { return c != ' '; });
  EXPECT_GE(paint(part), without_notice + notice);
  // Painting the first body again gives the old count, so the additional glyphs came from the
  // notice and were not left over from an earlier paint.
  EXPECT_EQ(paint(fits), without_notice);

  ShareSessionModalBody none(h.appearance);
  // Even the active block is over the limit, 500 against 100, so no start point is left. The
  // button is still drawn, and it is the missing action that shows it is off.
  FakeSession huge({500});
  none.refresh_options(std::nullopt, huge, 100);
  paint(none);
  buttons = buttons_of(h);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(click<share_dialog_action::Start>(h, buttons[1]).first, 0u) << "a disabled Start sharing does nothing";

  // A body whose options were never refreshed must still paint, and must not offer to start.
  ShareSessionModalBody empty(h.appearance);
  paint(empty);
  EXPECT_FALSE(empty.start_enabled());
}

// ---- A bash pane shared through the dialog ----

std::string kind_of(const std::string& text) {
  // Parsing without exceptions turns a bad text into a value that isn't an object, so it gets an
  // empty kind and matches none of the handler's cases. A message has one member, and its name is
  // the kind.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() && !j.empty() ? j.begin().key() : "";
}

// The ids have to agree with the replies built around this list: sharer-p is the sharer_id and v1
// the viewer_id. The role decides whether the joined viewer is a reader or an executor.
std::string participants(std::string_view viewer_role = "Reader") {
  const auto info = [](const char* id, const char* uid) {
    return std::string(R"({"id":")") + id + R"(","profile_data":{"firebase_uid":")" + uid +
           R"(","display_name":"n","input_replica_id":"r"},"selection":"None"})";
  };
  return R"({"sharer":{"info":)" + info("sharer-p", "u") + R"(},"viewers":[{"info":)" + info("v1", "u2") +
         R"(,"role":")" + std::string(viewer_role) +
         R"(","is_present":true}],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})";
}

using testing::ViewerModel;

// The settings a pane's share reads, stored in the test's home.
void register_settings(AppContext& cx) {
  // HOME must be set, because a path can't be made from a null pointer.
  const auto file = std::filesystem::path(std::getenv("HOME")) / "prefs.json";
  kivoui_extras::user_preferences::register_user_preferences(
      std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(file), cx);
  kivo::settings::register_all(cx);
}

TEST(ShareDialog, StartingItSharesTheBashPaneAndTheViewerSeesItsOutput) {
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  // Relays the sharer's events to the viewer in order, as the service does.
  struct Relay {
    // The server's handler and the test body both use these fields, so every access below takes
    // the mutex first. The two connection numbers are empty until the matching side has sent its
    // first message.
    std::mutex mutex;
    std::optional<std::size_t> viewer;
    std::optional<std::size_t> sharer;
    std::string initialize;
    std::string reconnect;
    // The number of the last event passed on. It decides what is relayed next and is also what a
    // reconnecting sharer is told was received.
    std::uint64_t relayed = 0;
  };
  auto relay = std::make_shared<Relay>();
  // The handler has to send through the server it is being built into, so it gets a pointer that
  // is filled in once the server exists. That is early enough, since the server's address is
  // handed out only later.
  testing::LocalSessionServer* server_ptr = nullptr;
  testing::LocalSessionServer server([relay, &server_ptr](std::size_t connection, const std::string& path,
                                                          const std::string& text) {
    std::lock_guard guard(relay->mutex);
    const auto kind = kind_of(text);
    // The viewer gets an empty scrollback and no latest event, so whatever it shows later came
    // through the relayed events.
    if (path.starts_with("/sessions/join/") && kind == "Initialize") {
      relay->viewer = connection;
      return std::vector<std::string>{
          R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},"active_prompt":"PS1",)"
          R"("latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},"participant_list":)" +
          participants() + R"(,"viewer_id":"v1","viewer_firebase_uid":"u2","init_block_id":"b0","input_replica_id":"r1"}})"};
    }
    if (kind == "Reconnect") {
      // The sharer comes back on another connection, so the number kept for it is replaced along
      // with the stored message.
      relay->sharer = connection;
      relay->reconnect = text;
      // The reply tells the sharer how far the relay got. If the last event passed on was 7, the
      // next one relayed must be 8.
      return std::vector<std::string>{R"({"SessionReconnected":{"last_received_event_no":)" +
                                      std::to_string(relay->relayed) + R"(,"participant_list":)" + participants() + "}}"};
    }
    if (path == "/sessions/create" && kind == "Initialize") {
      relay->sharer = connection;
      relay->initialize = text;
      return std::vector<std::string>{
          R"({"SessionInitialized":{"session_id":"4c1f2a9e-0000-4000-8000-00000000000c","session_secret":"s",)"
          R"("reconnect_token":"rt","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})"};
    }
    if (kind == "OrderedTerminalEvent" && relay->viewer) {
      const auto number = nlohmann::json::parse(text)["OrderedTerminalEvent"]["event_no"].get<std::uint64_t>();
      // Only the next number in line passes, so an event sent again after the reconnect isn't
      // shown twice: with 7 relayed, a second 7 is dropped and 8 goes on. Number 0 needs its own
      // test, because the counter also starts at 0.
      if (number == relay->relayed + 1 || (number == 0 && relay->relayed == 0)) {
        relay->relayed = number;
        server_ptr->send_to(*relay->viewer, text);
      }
    }
    return std::vector<std::string>{};
  });
  server_ptr = &server;

  local_tty::testing::ManagerSession s{ShellType::Bash, {800, 400}, 14, {}, register_settings};
  // The share is started only after the shell is up, so that there is a finished prompt and an
  // active block to share.
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));

  // The viewer joins first, so every event the relay passes on reaches a joined viewer.
  ViewerModel viewer(20000);
  viewer::ViewerNetworkDeps vdeps;
  // The same id the server gives in SessionInitialized, so both sides mean one session.
  vdeps.session_id = "4c1f2a9e-0000-4000-8000-00000000000c";
  vdeps.model = viewer.terminal;
  vdeps.size = viewer.size;
  const std::string base = server.url();
  // The address is captured by value, because the function moves into the network along with the
  // other dependencies.
  vdeps.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
  vdeps.anonymous_id = "viewer";
  auto network = s.t.update([&](AppContext& cx) { return viewer::ViewerNetwork::create(cx, std::move(vdeps)); });
  const auto viewer_state = [&] {
    return s.t.app->read([&](const AppContext& cx) { return cx.read_model(network).state(); });
  };
  // The sharer isn't started until the viewer is in; events that arrive with no viewer known are
  // dropped by the handler.
  ASSERT_TRUE(s.run_until([&] { return viewer_state() == viewer::ViewerNetworkState::Joined; }));

  SharingServer sharing;
  sharing.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
  sharing.access_token = [] { return std::optional<std::string>("token"); };
  sharing.auth_state = std::make_shared<server::AuthStateProvider>("anon");
  bool closed = false;
  // The last argument runs when the dialog closes. It writes to a local of this test, which serves
  // below to tell a start that was taken from one that was ignored.
  auto body = s.t.update([&](AppContext& cx) {
    return open_share_dialog(cx, s.window, *s.manager, std::nullopt, sharing, [&](AppContext&) { closed = true; });
  });
  const auto read_body = [&](auto f) { return s.t.app->read([&](const AppContext& cx) { return f(cx.read_view(body)); }); };
  // Listed at once, measured on a worker: until then "Start sharing" does nothing.
  EXPECT_EQ(read_body([](const ShareSessionModalBody& b) { return b.options().size(); }), 2u);
  // The worker may already be done by now, so the early start is tried only while measuring still
  // goes on. The dialog staying open shows that the action had no effect.
  if (read_body([](const ShareSessionModalBody& b) { return b.measuring(); })) {
    s.t.update([&](AppContext& cx) { cx.dispatch_action(s.window, body.id(), share_dialog_action::Start{}); });
    EXPECT_FALSE(closed);
  }
  // The labels can be relied on only after the sizes are known; until then the disabled flags
  // aren't final.
  ASSERT_TRUE(s.run_until([&] { return !read_body([](const ShareSessionModalBody& b) { return b.measuring(); }); }));
  const auto labels = read_body([](const ShareSessionModalBody& b) { return offered(b); });
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0], (Offered{std::string(kShareWithoutScrollback), false}));
  // "Start sharing", as its click dispatches it.
  s.t.update([&](AppContext& cx) { cx.dispatch_action(s.window, body.id(), share_dialog_action::Start{}); });
  EXPECT_TRUE(closed);
  ASSERT_TRUE(s.run_until([&] { return s.read().shared_session_status() == model::SharedSessionStatus::ActiveSharer; }));
  {
    // Looks at what the sharer really sent, not at the state of the dialog: the choice made there
    // has to arrive in the first message.
    std::lock_guard guard(relay->mutex);
    const auto init = nlohmann::json::parse(relay->initialize)["Initialize"];
    EXPECT_GT(init["window_size"]["num_cols"].get<int>(), 0) << "the pane's size goes with the share";
    EXPECT_EQ(init["scrollback"]["blocks"].size(), 1u) << "without scrollback: the active block only";
  }

  // A coloured line first, then 5000 numbered ones: enough output that a lost, repeated or
  // reordered piece shows up in the numbering.
  s.with_manager([](local_tty::TerminalManager& m) { m.execute_command(R"(printf '\e[1;31mR\e[0m\n'; seq 1 5000)"); });
  ASSERT_TRUE(s.run_until([&] {
    // The text must be a whole line equal to 5000, so the command itself, which also contains
    // 5000, doesn't end the wait.
    const auto lines = viewer.lines();
    return !lines.empty() && std::find(lines.begin(), lines.end(), "5000") != lines.end();
  }, 30s)) << (viewer.lines().empty() ? "" : viewer.lines().back());
  const auto lines = viewer.lines();
  const auto r = std::find(lines.begin(), lines.end(), "R");
  ASSERT_NE(r, lines.end());
  // With the R at line k, the number n belongs at line k + n. A line lost or doubled anywhere
  // between would move 5000 away from its place.
  EXPECT_EQ(*(r + 1), "1");
  EXPECT_EQ(*(r + 5000), "5000");
  // Read again with styling kept. 31 is the terminal code for a red foreground, so it has to stand
  // in the same line as the R.
  const auto styled = viewer.lines(true);
  const auto red = std::find_if(styled.begin(), styled.end(), [](const std::string& l) {
    return l.find("31") != std::string::npos && l.find('R') != std::string::npos;
  });
  EXPECT_NE(red, styled.end()) << "the R keeps its red";

  // A dropped connection resumes from the pane's latest block, not the one the share began at.
  const std::string latest = s.locked([](auto&, const model::blocks::BlockList& l) { return l.blocks().back().id(); });
  {
    std::lock_guard guard(relay->mutex);
    ASSERT_TRUE(relay->sharer);
    // The server cuts the sharer's connection without a word from the pane, so the sharer must
    // notice and come back by itself.
    server.drop(*relay->sharer);
  }
  // The stored message is empty until a Reconnect arrives, which makes it the sign to wait for.
  ASSERT_TRUE(s.run_until([&] {
    std::lock_guard guard(relay->mutex);
    return !relay->reconnect.empty();
  }));
  {
    std::lock_guard guard(relay->mutex);
    const auto reconnect = nlohmann::json::parse(relay->reconnect)["Reconnect"];
    EXPECT_EQ(reconnect["latest_block_id"], latest);
    // The commands run since the start have made new blocks, so the two ids differ. Without this
    // check, a sharer that kept sending its first block id could pass unnoticed.
    EXPECT_NE(nlohmann::json::parse(relay->initialize)["Initialize"]["init_block_id"], latest);
    EXPECT_EQ(reconnect["reconnect_token"], "rt");
  }
  // The relay takes only the number after the last one it passed on, so this line reaches the
  // viewer only if the sharer goes on counting across the reconnect.
  s.with_manager([](local_tty::TerminalManager& m) { m.execute_command("echo after-resume"); });
  ASSERT_TRUE(s.run_until([&] {
    const auto now = viewer.lines();
    return std::find(now.begin(), now.end(), "after-resume") != now.end();
  }));

  // Stopping the share stops the pane's events going anywhere.
  s.t.update([&](AppContext& cx) {
    cx.update_model(*s.manager, [](local_tty::TerminalManager& m, local_tty::TerminalManager::Context& mc) {
      m.stop_sharing(protocol::EndSessionReason::EndedBySharer, mc);
    });
  });
  // The pane's own status changes at once, while the message to the server travels separately and
  // has to be waited for.
  EXPECT_EQ(s.read().shared_session_status(), model::SharedSessionStatus::NotShared);
  ASSERT_TRUE(s.run_until([&] {
    const auto all = server.received();
    return std::any_of(all.begin(), all.end(), [](const std::string& m) { return kind_of(m) == "EndSession"; });
  }));
}

// Two real panes: a bash pane shared to the server and a pane that joins it, which runs no shell
// and shows the sharer's blocks; a missing session is the joining pane's toast. The joining pane's
// selection reaches the server; its Enter asks for nothing from a reader and keeps the command; an
// editor's refused command comes back.
TEST(ShareDialog, AJoiningPaneShowsTheSharedPanesCommandsAndNotices) {
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  struct Relay {
    // The joining pane needs no numbering check here: nothing is reconnected, so events are passed
    // on as they come.
    std::mutex mutex;
    std::optional<std::size_t> viewer;
    std::string window_size = R"({"num_rows":24,"num_cols":80})";
  };
  auto relay = std::make_shared<Relay>();
  testing::LocalSessionServer* server_ptr = nullptr;
  testing::LocalSessionServer server([relay, &server_ptr](std::size_t connection, const std::string& path,
                                                          const std::string& text) {
    std::lock_guard guard(relay->mutex);
    const auto kind = kind_of(text);
    // Comes before the other cases and looks only at the path, so this session fails whatever the
    // viewer sends first.
    if (path == "/sessions/join/missing") return std::vector<std::string>{R"({"FailedToJoin":{"reason":"SessionNotFound"}})"};
    if (path.starts_with("/sessions/join/") && kind == "Initialize") {
      relay->viewer = connection;
      return std::vector<std::string>{
          R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},"active_prompt":"PS1",)"
          R"("latest_event_no":null,"window_size":)" + relay->window_size + R"(,"participant_list":)" +
          participants() + R"(,"viewer_id":"v1","viewer_firebase_uid":"u2","init_block_id":"b0","input_replica_id":"r1"}})"};
    }
    if (path == "/sessions/create" && kind == "Initialize") {
      return std::vector<std::string>{
          R"({"SessionInitialized":{"session_id":"4c1f2a9e-0000-4000-8000-00000000000d","session_secret":"s",)"
          R"("reconnect_token":"rt","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})"};
    }
    // Commands asked for by the viewer are refused without exception, which gives the test the
    // failure it needs for its last part.
    if (kind == "ExecuteCommand") {
      return std::vector<std::string>{R"({"CommandExecutionRequestFailed":{"id":"c1","reason":"StaleBuffer"}})"};
    }
    if (kind == "OrderedTerminalEvent" && relay->viewer) server_ptr->send_to(*relay->viewer, text);
    return std::vector<std::string>{};
  });
  server_ptr = &server;

  local_tty::testing::ManagerSession s{ShellType::Bash, {800, 400}, 14, {}, register_settings};
  ASSERT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  {
    // The joining pane starts at the sharer's size, as the service tells it.
    const auto size = s.locked([](auto& m, auto&) { return m.grid_size(); });
    std::lock_guard guard(relay->mutex);
    // Has to be set before anyone joins, because it is copied into the reply at that moment. With
    // equal sizes the sharer's output wraps at the same columns in both panes.
    relay->window_size = R"({"num_rows":)" + std::to_string(size.lines) + R"(,"num_cols":)" + std::to_string(size.columns) + "}";
  }
  const std::string base = server.url();
  // Joins a session in a pane of the same size and font as the sharing one. The id is the only
  // thing that differs between the missing session and the real one.
  const auto join = [&](std::string id) {
    viewer::JoinServer to;
    to.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
    to.anonymous_id = "viewer";
    local_tty::TerminalManagerOptions options;
    options.pane_size = {800, 400};
    options.cell = local_tty::testing::ManagerSession::cell_of(s.metrics(14));
    options.render = s.params(14);
    return s.t.update([&](AppContext& cx) { return viewer::join_shared_session(cx, s.window, std::move(id), to, options); });
  };

  // Collecting starts before the first join, so the toast of the failed one can't be missed.
  auto posted = s.t.update([](AppContext& cx) { return ::kivo::test::PostedToasts(cx); });
  auto missing = join("missing");
  ASSERT_TRUE(s.run_until([&] { return !posted.messages->empty(); }));
  EXPECT_EQ(*posted.messages, std::vector<std::string>{"Shared session not found."});

  auto joined = join("4c1f2a9e-0000-4000-8000-00000000000d");
  const auto viewer_model = s.t.app->read([&](const AppContext& cx) { return cx.read_model(joined.manager).shared_model(); });
  // The status is read under the model's own lock. The list in the reply gives the viewer the role
  // of reader, so ActiveReader is the state to wait for.
  ASSERT_TRUE(s.run_until([&] {
    std::lock_guard guard(viewer_model->lock());
    return viewer_model->shared_session_status() == model::SharedSessionStatus::ActiveReader;
  }));
  SharingServer sharing;
  sharing.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
  sharing.auth_state = std::make_shared<server::AuthStateProvider>("anon");
  // Shares directly, without the dialog, which has its own test above.
  s.t.update([&](AppContext& cx) { share_terminal_pane(cx, *s.manager, share_scope::ActiveBlock{}, sharing); });
  ASSERT_TRUE(s.run_until([&] { return s.read().shared_session_status() == model::SharedSessionStatus::ActiveSharer; }));
  // The shell works out 6*7, so the text shared-42 stands only in the output. The command line,
  // which holds the formula, can't be mistaken for it.
  s.with_manager([](local_tty::TerminalManager& m) { m.execute_command("echo shared-$((6*7))"); });
  const auto viewer_output = [&]() -> std::optional<std::string> {
    return s.t.app->read([&](const AppContext& cx) -> std::optional<std::string> {
      const auto& manager = cx.read_model(joined.manager);
      // The lock is held for the whole walk over the blocks, since the text of each is read from
      // the live model.
      std::lock_guard guard(manager.model().lock());
      for (const auto& block : manager.block_list().blocks()) {
        // The command line as the viewer's grid redrew it may differ in width; its output not.
        if (block.state() == model::block::BlockState::DoneWithExecution &&
            block.full_text(100).find("\nshared-42") != std::string::npos) {
          return block.full_text(100);
        }
      }
      return std::nullopt;
    });
  };
  ASSERT_TRUE(s.run_until([&] { return viewer_output().has_value(); }, 20s));
  EXPECT_NE(viewer_output()->find("shared-42"), std::string::npos) << *viewer_output();

  const auto view = s.t.app->read([&](const AppContext& cx) { return cx.read_model(joined.manager).view(); });
  // Goes the way a user does: the text is set in the input first, then Enter is given to the view,
  // which decides what becomes of the command.
  const auto enter = [&](std::string command) {
    s.t.update([&](AppContext& cx) {
      cx.update_view(view, [&](view::TerminalView& v, kivoui::core::ViewContext& vcx) {
        vcx.app.update_view(v.input(), [&](input::Input& in, kivoui::core::ViewContext& icx) { in.set_buffer_text(command, icx); });
        v.on_input_key(view::InputKeyKind::Enter, vcx);
      });
    });
  };
  const auto input_text = [&] {
    return s.t.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_view(view).input()).buffer_text(); });
  };
  // The pane's notices go to its window's toasts, posted app-wide.
  const auto toasts = [&] { return *posted.messages; };
  // Counts what reached the server, so it also shows that nothing was sent, which the pane's own
  // state wouldn't prove.
  const auto commands_sent = [&] {
    const auto all = server.received();
    return std::count_if(all.begin(), all.end(), [](const std::string& m) { return kind_of(m) == "ExecuteCommand"; });
  };
  // The viewer's selection reaches the others.
  s.t.update([](AppContext& cx) {
    using kivo_core::semantic_selection::SemanticSelection;
    cx.add_singleton_model<SemanticSelection>(
        [&](auto&) { return SemanticSelection(kivoui_extras::user_preferences::get(cx)); });
  });
  // The index of the block with the shared output as the joining pane counts it, which needn't
  // match the sharer's index. The search ends at the last block if none matches.
  const std::size_t shared_block = s.t.app->read([&](const AppContext& cx) {
    const auto& manager = cx.read_model(joined.manager);
    std::lock_guard guard(manager.model().lock());
    const auto& blocks = manager.block_list().blocks();
    std::size_t i = 0;
    while (i + 1 < blocks.size() && blocks[i].full_text(100).find("\nshared-42") == std::string::npos) ++i;
    return i;
  });
  s.t.update([&](AppContext& cx) {
    cx.update_view(view, [&](view::TerminalView& v, kivoui::core::ViewContext& vcx) {
      v.select_block(model::BlockIndex{shared_block}, vcx);
    });
  });
  // Other kinds of selection may have been sent before, so the message must name Blocks as well as
  // being an UpdateSelection.
  ASSERT_TRUE(s.run_until([&] {
    const auto all = server.received();
    return std::any_of(all.begin(), all.end(), [](const std::string& m) {
      return kind_of(m) == "UpdateSelection" && m.find(R"("Blocks")") != std::string::npos;
    });
  }));

  // Through the view: a reader's Enter asks the sharer for nothing and keeps the command.
  enter("echo as-reader");
  // The condition never holds, so this simply keeps the app running for 300 ms. A command sent by
  // mistake gets time to arrive before the count is taken.
  s.run_until([] { return false; }, 300ms);
  EXPECT_EQ(commands_sent(), 0);
  EXPECT_EQ(input_text(), "echo as-reader");

  // Made an editor, its command goes; refused by the sharer, it comes back to the input.
  const std::size_t viewer_connection = [&] {
    // The lock is released when the lambda returns, before the server is used to send.
    std::lock_guard guard(relay->mutex);
    return *relay->viewer;
  }();
  server.send_to(viewer_connection,
                 R"({"ParticipantRoleChanged":{"participant_id":"v1","reason":"UpdatedBySharer","role":"Executor"}})");
  ASSERT_TRUE(s.run_until([&] {
    std::lock_guard guard(viewer_model->lock());
    return viewer_model->shared_session_status() == model::SharedSessionStatus::ActiveExecutor;
  }));
  enter("echo refused");
  // Both conditions are needed. The count alone is already 1 before the refusal gets back, and the
  // text alone could be there because the command was never sent, as it was for the reader.
  ASSERT_TRUE(s.run_until([&] { return commands_sent() == 1 && input_text() == "echo refused"; }, 10s)) << input_text();
  ASSERT_FALSE(toasts().empty());
  // The list still holds the toast of the missing session from the start, so it is the last one
  // that belongs to this command.
  EXPECT_EQ(toasts().back(), "Failed to execute command. Please try again.");
}

// The sharer's output is shown, never obeyed: its programs neither write nor read the viewer's
// clipboard, and their queries get no answer from the viewer.
TEST(ShareDialog, AJoiningPaneObeysNoneOfTheSharersControlOutput) {
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  // A clipboard write and read, then a device-attributes and a cursor-position query.
  std::string output = "\x1b]52;c;c3RvbGVu\x07\x1b]52;c;?\x07\x1b[c\x1b[6nshown-after-clipboard\r\n";
  // The wrapper is put on by hand: write appends the event to the opening, and the closing brace
  // follows. The bytes inside are compressed, as the viewer expects them in a PtyBytesRead event.
  std::string stream = R"({"OrderedTerminalEvent":)";
  protocol::write(stream, protocol::OrderedTerminalEvent{0, protocol::event_type::PtyBytesRead{
                                                                platform::compress_pty_bytes(output)}});
  stream += "}";
  testing::LocalSessionServer server([&](std::size_t, const std::string& path, const std::string& text) {
    const auto kind = kind_of(text);
    // Both messages answer the same Initialize, the join first, so the event can't reach a viewer
    // that hasn't joined. The role is Executor on purpose: a reader might send nothing simply
    // because it may not write.
    if (path.starts_with("/sessions/join/") && kind == "Initialize") {
      return std::vector<std::string>{
          R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},"active_prompt":"PS1",)"
          R"("latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},"participant_list":)" +
              participants("Executor") +
              R"(,"viewer_id":"v1","viewer_firebase_uid":"u2","init_block_id":"b0","input_replica_id":"r1"}})",
          stream};
    }
    return std::vector<std::string>{};
  });
  local_tty::testing::ManagerSession s{ShellType::Bash, {800, 400}, 14, {}, register_settings};
  // A known text is put in before joining, so a write by the sharer's program would replace it and
  // be seen.
  s.t.update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  viewer::JoinServer to;
  to.server_url = [base = server.url()](const std::string& path) { return std::optional<std::string>(base + path); };
  to.anonymous_id = "viewer";
  local_tty::TerminalManagerOptions options;
  options.pane_size = {800, 400};
  options.cell = local_tty::testing::ManagerSession::cell_of(s.metrics(14));
  options.render = s.params(14);
  auto joined = s.t.update([&](AppContext& cx) {
    return viewer::join_shared_session(cx, s.window, "4c1f2a9e-0000-4000-8000-00000000000d", to, options);
  });
  const auto viewer_text = [&] {
    return s.t.app->read([&](const AppContext& cx) {
      const auto& manager = cx.read_model(joined.manager);
      std::lock_guard guard(manager.model().lock());
      std::string text;
      // The blocks are joined together, because it doesn't matter here which of them the output
      // landed in.
      for (const auto& block : manager.block_list().blocks()) text += block.full_text(100);
      return text;
    });
  };
  // The visible text comes last in the output, so once it is shown, the clipboard and query
  // sequences before it have been through the viewer's terminal too.
  ASSERT_TRUE(s.run_until([&] { return viewer_text().find("shown-after-clipboard") != std::string::npos; }, 20s))
      << viewer_text();
  s.run_until([] { return false; }, 300ms);  // longer than a batch of writes waits
  EXPECT_EQ(s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }), "before");
  // Counts received messages of one kind. An answer to either query would have to go back to the
  // sharer as a WriteToPty message, so that is the kind to look for.
  const auto sent_of = [&](std::string_view kind) {
    const auto all = server.received();
    return std::count_if(all.begin(), all.end(), [&](const std::string& m) { return kind_of(m) == kind; });
  };
  EXPECT_EQ(sent_of("WriteToPty"), 0) << "the viewer answers no query of the sharer's programs";

}

}  // namespace
}  // namespace kivo::terminal::shared_session
