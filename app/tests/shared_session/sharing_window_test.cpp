// Sharing a session from the real executable, as a user does: under a private Xvfb a bash pane
// opens its share dialog through its key binding, the dialog is read back from the screen, Enter
// starts the share, and a small session server on 127.0.0.1 relays it to a viewer in this process.
// The server drops the sharer after event 41; the viewer still sees every line once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_session/local_server.h"
#include "shared_session/viewer_model.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/viewer/viewer_network.h"
#include "support/kivo_process.h"
#include "util/windows_util.h"
#include "windowing/x_server.h"
#include "../../../ui/tests/test_app.h"

namespace kivo::terminal::shared_session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using kivoui::windowing::testing::near_pixel;
using kivoui::windowing::testing::wait_until;
using kivoui::windowing::testing::XServer;
using testing::LocalSessionServer;
using testing::ViewerModel;

constexpr auto deadline = test_support::window_deadline;
using test_support::dracula_background;

using Kivo = test_support::KivoProcess;

// What the server sees and relays: the viewer's connection, every event by connection, and the
// sharer's reconnect.
struct Relay {
  std::mutex mutex;
  std::optional<std::size_t> viewer;
  std::vector<std::string> initialize;
  std::map<std::size_t, std::vector<std::uint64_t>> events;  // by connection, in arrival order
  std::optional<std::size_t> resumed_connection;
  std::string reconnect;
  bool dropped = false;
  bool ended_by_sharer = false;
  bool relayed_any = false;
  std::uint64_t relayed_up_to = 0;
};

std::string variant_of(const std::string& text) {
  const auto j = json::parse(text, nullptr, false);
  if (j.is_object() && !j.empty()) return j.begin().key();
  if (j.is_string()) return j.get<std::string>();
  return "";
}

std::string participant_list() {
  return R"({"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n","input_replica_id":"r"},"selection":"None"}},"viewers":[],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})";
}

constexpr std::string_view session_id = "4c1f2a9e-0000-4000-8000-00000000000a";

std::vector<std::string> serve(Relay& relay, LocalSessionServer*& server, std::size_t connection,
                               const std::string& path, const std::string& text) {
  std::lock_guard guard(relay.mutex);
  const auto kind = variant_of(text);
  if (kind == "Ping") return {R"({"Pong":{"data":[]}})"};
  if (path.starts_with("/sessions/join/")) {
    if (kind != "Initialize") return {};
    relay.viewer = connection;
    return {R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},)"
            R"("active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
            R"("participant_list":)" +
            participant_list() +
            R"(,"viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})"};
  }
  if (path.starts_with("/sessions/create") && kind == "Initialize") {
    relay.initialize.push_back(text);
    return {std::string(R"({"SessionInitialized":{"session_id":")") + std::string(session_id) +
            R"(","session_secret":"s","reconnect_token":"rt-1","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})"};
  }
  if (kind == "EndSession") {
    relay.ended_by_sharer = text.find("EndedBySharer") != std::string::npos;
    return {};
  }
  if (kind == "Reconnect") {
    relay.reconnect = text;
    relay.resumed_connection = connection;
    return {R"({"SessionReconnected":{"last_received_event_no":)" + std::to_string(relay.relayed_up_to) +
            R"(,"participant_list":)" + participant_list() + "}}"};
  }
  const auto j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("OrderedTerminalEvent")) return {};
  const auto number = j["OrderedTerminalEvent"]["event_no"].get<std::uint64_t>();
  relay.events[connection].push_back(number);
  // Each event goes on to the viewer once, in order, as the service relays it.
  const bool next = relay.relayed_any ? number == relay.relayed_up_to + 1 : number == 0;
  if (next && relay.viewer) {
    server->send_to(*relay.viewer, text);
    relay.relayed_up_to = number;
    relay.relayed_any = true;
  }
  if (number == 41 && !relay.dropped) {
    relay.dropped = true;
    return {"<drop>"};
  }
  return {};
}

template <class F>
bool pump_until(kivoui::testing::TestApp& t, F&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct SharingWindow : ::testing::Test {
  std::unique_ptr<XServer> server;
  fs::path home;
  std::optional<fs::path> bash;
  int x = 0, y = 0, width = 0, height = 0;

  void SetUp() override {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    bash = ::kivo::util::find_executable("bash");
    if (!bash || !::kivo::util::find_executable("xdotool")) GTEST_SKIP() << "bash and xdotool are needed";
    server = XServer::start();
    if (!server) GTEST_SKIP() << "Xvfb could not start";
    home = fs::temp_directory_path() / ("ks-" + std::to_string(::getpid()));
    const fs::path config = test_support::prepare_window_test_home(home);
    // The user's own key for the pane's "Share current session".
    std::ofstream(config / "keybindings.yaml") << "terminal:share_current_session: ctrl-alt-s\n"
                                                  "terminal:stop_sharing_current_session: ctrl-alt-x\n";
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  Kivo start(const std::string& server_url, std::uint64_t size_limit) {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    std::vector<std::string> environment = test_support::window_test_environment(home, server->display(), "info");
    environment.insert(environment.end(), {"KIVO_INTEGRATION=1", "KIVO_SHELL_PATH=" + bash->string(),
                                           "SHELL=" + bash->string(), "KIVO_SESSION_SHARING_SERVER_URL=" + server_url,
                                           "KIVO_SESSION_SHARING_MAX_BYTES=" + std::to_string(size_limit)});
    return Kivo(executable, std::move(environment));
  }

  bool focus_window(Kivo& kivo) {
    std::string found;
    const bool shown = wait_until(
        [&] {
          found.clear();
          server->run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(kivo.pid)}, &found);
          return !found.empty();
        },
        deadline);
    if (!shown) return false;
    const std::string window = found.substr(0, found.find('\n'));
    std::string out;
    server->run({"xdotool", "getwindowgeometry", "--shell", window}, &out);
    std::sscanf(out.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &width, &height);
    server->run({"xdotool", "windowfocus", "--sync", window});
    return width > 0 && height > 0;
  }
  void type(const std::string& text) const { server->run({"xdotool", "type", "--delay", "5", text}); }
  void key(const std::string& name) const { server->run({"xdotool", "key", name}); }
  XServer::Capture frame() const { return server->capture(x, y, width, height); }
};

// The dialog's frame: the theme's own background, undimmed, inside the dimmed tab. Measured
// along the window's middle column and along the frame's top rows.
struct Box {
  int top = -1, bottom = -1, left = -1, right = -1;
};
Box dialog_box(const XServer::Capture& f) {
  Box box;
  const auto dimmed = [&](int px, int py) { return near_pixel(f.at(px, py), 0x191a22, 6); };
  const int middle = f.width / 2;
  for (int py = 40; py < f.height; ++py) {
    if (box.top < 0 && near_pixel(f.at(middle, py), dracula_background)) box.top = py;
    if (box.top >= 0 && dimmed(middle, py)) {
      box.bottom = py;
      break;
    }
  }
  if (box.top < 0 || box.bottom < 0) return box;
  const int row = box.top + 4;
  for (int px = middle; px >= 0; --px)
    if (dimmed(px, row)) {
      box.left = px;
      break;
    }
  for (int px = middle; px < f.width; ++px)
    if (dimmed(px, row)) {
      box.right = px;
      break;
    }
  return box;
}

TEST_F(SharingWindow, APaneSharedFromItsDialogReachesTheViewerOnceThroughADrop) {
  auto relay = std::make_shared<Relay>();
  LocalSessionServer* server_ptr = nullptr;
  LocalSessionServer session_server(
      [relay, &server_ptr](std::size_t connection, const std::string& path, const std::string& text) {
        return serve(*relay, server_ptr, connection, path, text);
      });
  server_ptr = &session_server;

  // The viewer joins first; every event of the share then reaches it through the server.
  kivoui::testing::TestApp viewer_app;
  ViewerModel viewer_model;
  viewer::ViewerNetworkDeps deps;
  deps.session_id = std::string(session_id);
  deps.model = viewer_model.terminal;
  deps.size = viewer_model.size;
  deps.latest_block_id = [] { return std::optional<std::string>("b0"); };
  deps.server_url = [base = session_server.url()](const std::string& path) {
    return std::optional<std::string>(base + path);
  };
  deps.anonymous_id = "anon";
  deps.collaborative_input = false;
  auto viewer_network =
      viewer_app.update([&](kivoui::core::AppContext& cx) { return viewer::ViewerNetwork::create(cx, std::move(deps)); });
  ASSERT_TRUE(pump_until(
      viewer_app,
      [&] {
        return viewer_app.app->read([&](const kivoui::core::AppContext& cx) {
          return cx.read_model(viewer_network).state() == viewer::ViewerNetworkState::Joined;
        });
      },
      10s));

  // The viewer's app runs while the test waits on the window.
  const auto wait_for = [&](auto&& done, std::chrono::milliseconds limit = deadline) {
    return pump_until(viewer_app, done, limit);
  };
  // A budget smaller than the history the pane will hold.
  auto kivo = start(session_server.url(), 4096);
  ASSERT_TRUE(focus_window(kivo)) << kivo.recent_output();
  type("seq 1 3000 > /dev/null; seq 1 1500; : > \"$HOME/ready\"");
  key("Return");
  ASSERT_TRUE(wait_for([&] { return fs::exists(home / "ready"); }, deadline)) << kivo.recent_output();

  // The user's key opens the dialog over the pane: the whole session is over the budget.
  const auto before = frame();
  key("ctrl+alt+s");
  std::optional<std::string> offered;
  ASSERT_TRUE(wait_for([&] { return (offered = kivo.logged_after("Share dialog offers: ")).has_value(); }, deadline))
      << kivo.recent_output();
  EXPECT_EQ(*offered, "Share without scrollback; Share from start of session (disabled)");
  Box box;
  EXPECT_TRUE(wait_for(
      [&] {
        box = dialog_box(frame());
        return box.bottom > 0 && box.left >= 0 && box.right > 0 && std::abs(box.right - box.left - 461) <= 3;
      },
      deadline))
      << box.top << "-" << box.bottom << " " << box.left << "-" << box.right << "\n"
      << kivo.recent_output();
  EXPECT_NEAR(box.bottom - box.top, 300, 4);
  // The notice below the rows sits inside the frame: something is drawn in its lower half.
  const auto shown = frame();
  std::size_t drawn_in_frame = 0;
  for (int py = box.top + 150; py < box.bottom - 60; ++py)
    for (int px = box.left + 20; px < box.right - 20; ++px)
      drawn_in_frame += !near_pixel(shown.at(px, py), dracula_background);
  EXPECT_GT(drawn_in_frame, 100u);
  EXPECT_NE(before.pixels, shown.pixels);

  // Enter is "Start sharing": the share begins with the one option left, and the dialog goes.
  key("Return");
  ASSERT_TRUE(wait_for(
      [&] {
        std::lock_guard guard(relay->mutex);
        return !relay->initialize.empty();
      },
      deadline))
      << ::testing::PrintToString(session_server.paths()) << "\n"
      << ::testing::PrintToString(session_server.received()) << "\n"
      << kivo.recent_output();
  {
    std::lock_guard guard(relay->mutex);
    const auto init = json::parse(relay->initialize.front())["Initialize"];
    EXPECT_EQ(init["scrollback"]["blocks"].size(), 1u) << "without scrollback: the active block alone";
    EXPECT_GT(init["window_size"]["num_rows"].get<int>(), 1);
    EXPECT_GT(init["window_size"]["num_cols"].get<int>(), 1);
  }
  EXPECT_TRUE(wait_for([&] { return dialog_box(frame()).bottom < 0; }, deadline)) << "the dialog closed";

  // Enough output for well over 41 events, each line read on its own.
  type("for i in $(seq 1 70); do echo shared-line-$i; sleep 0.05; done; : > \"$HOME/done\"");
  key("Return");
  ASSERT_TRUE(wait_for([&] { return fs::exists(home / "done"); }, deadline)) << kivo.recent_output();
  const auto count_of = [&](const std::string& line) {
    const auto lines = viewer_model.lines();
    return std::count(lines.begin(), lines.end(), line);
  };
  ASSERT_TRUE(wait_for([&] { return count_of("shared-line-70") >= 1; })) << kivo.recent_output();
  // Late duplicates would come after the last line: give them time to arrive.
  wait_for([] { return false; }, 500ms);
  for (int i = 1; i <= 70; ++i) {
    EXPECT_EQ(count_of("shared-line-" + std::to_string(i)), 1) << "line " << i;
  }

  // The user's other key stops the share: the server hears the sharer end it.
  key("ctrl+alt+x");
  EXPECT_TRUE(wait_for([&] {
    std::lock_guard guard(relay->mutex);
    return relay->ended_by_sharer;
  })) << kivo.recent_output();

  std::lock_guard guard(relay->mutex);
  EXPECT_TRUE(relay->dropped);
  ASSERT_TRUE(relay->resumed_connection.has_value()) << kivo.recent_output();
  const auto reconnect = json::parse(relay->reconnect)["Reconnect"];
  EXPECT_EQ(reconnect["reconnect_token"], "rt-1");
  // After the resume the sharer sends from 42 on, each event once.
  const auto& resumed = relay->events[*relay->resumed_connection];
  ASSERT_FALSE(resumed.empty());
  EXPECT_EQ(resumed.front(), 42u);
  for (std::size_t i = 1; i < resumed.size(); ++i) EXPECT_EQ(resumed[i], resumed[i - 1] + 1);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
