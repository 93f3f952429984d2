/*
 * Checks what crash reporting removes from its data, how a report travels from a dying process to
 * a server, and how the privacy setting turns reporting on and off. The delivery test forks a
 * child that crashes and leaves files in a shared state folder; the parent then reads those files
 * and sends them to a loopback HTTP endpoint. The environment variable that names the folder must
 * be set before the fork, so both processes use the same place.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app_services/crash_reporting.h"
#include "core/app.h"
#include "core/app_context_impl.h"
#include "features/feature_flag.h"
#include "log.h"
#include "platform/test_window.h"
#include "settings/privacy.h"
#include "support/memory_preferences.h"
#include "support/loopback.h"
#include "settings/register_all.h"
#include "user_preferences/registration.h"

namespace kivo::crash_reporting {
namespace {

namespace fs = std::filesystem;

// Returns the whole text; a file that can't be opened gives an empty string, so a later search in
// it simply finds nothing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CrashReporting, UrlsLoseTheirQueryAndQuotingMessagesAreRedacted) {
  EXPECT_EQ(scrub_urls("received url kivo://auth/desktop_redirect?refresh_token=s3cret#x then https://a.dev/p?q=1 done"),
            "received url kivo://auth/desktop_redirect then https://a.dev/p done");
  EXPECT_EQ(scrub_urls("no links here"), "no links here");
  set_tag("kivo.window.system", "X11");
  // The event is passed in without tags, so the ones checked below are added by before_send. Its
  // message loses both the index 7 and the text in backquotes, while the plain message further
  // down passes unchanged.
  auto event = before_send({"fatal", "panic", "byte index 7 is out of bounds of `secret text`", {}, false, {}});
  EXPECT_EQ(event.message, "(REDACTED) byte index is out of bounds");
  EXPECT_EQ(event.tags["kivo.window.system"], "X11");
  EXPECT_EQ(event.tags["kivo.application_stage"], "Starting");
  EXPECT_EQ(before_send({"error", "x", "plain", {}, false, {}}).message, "plain");
  // The key before the @ is dropped and the last path part, 42, becomes the project segment of the
  // API path.
  EXPECT_EQ(envelope_url("https://key@o1.ingest.example.dev/42"), "https://o1.ingest.example.dev/api/42/envelope/");
  EXPECT_EQ(envelope_url(""), "");
  kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
  EXPECT_EQ(environment(), "linux_stable_release");
}

// An HTTP server on 127.0.0.1 for `count` requests that answers 200 and keeps what it was sent.
struct Endpoint {
  // The body runs after the member initializers, so start() already has an open socket in fd.
  explicit Endpoint(int count) : count(count) { start(); }
  int count;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  std::string received;
  std::thread thread;

  void start() {
    port = ::kivo::test::bind_loopback(fd);
    ::listen(fd, 4);
    // Started after the bind and listen, so port is final and connections can queue before the
    // first accept.
    thread = std::thread([this] {
      for (int served = 0; served < count; ++served) serve();
    });
  }
  void serve() {
      int client = ::accept(fd, nullptr, nullptr);
      char buffer[65536];
      // Requests are appended to one string, so the searches below start where this request
      // begins; otherwise the second would match the first one's headers.
      std::size_t begin = received.size();
      // The largest size_t value keeps the loop reading until the headers have arrived and the
      // real total is known.
      std::size_t expected = std::string::npos;
      while (received.size() < expected) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, n);
        auto end = received.find("\r\n\r\n", begin);
        auto header = received.find("Content-Length: ", begin);
        if (end != std::string::npos && header != std::string::npos) {
          // The total is an absolute size of received: with the blank line at 200 and a body of 50
          // bytes, 200 + 4 + 50 = 254. The 16 is the length of the header name with its colon and
          // space.
          expected = end + 4 + std::stoul(received.substr(header + 16));
        }
      }
      std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      (void)!::send(client, answer.data(), answer.size(), 0);
      ::close(client);
  }
  // Joining waits until count connections have been served, so a test must send that many requests
  // before the endpoint goes out of scope.
  ~Endpoint() {
    if (thread.joinable()) thread.join();
    ::close(fd);
  }
};

TEST(CrashReporting, AFatalSignalLeavesAReportThatTheNextStartSends) {
  auto dir = fs::temp_directory_path() / ("kivo-crash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
  // Two requests: the crash report and the one captured error. The warning is not an event of its
  // own but travels inside the error's event as a breadcrumb.
  Endpoint endpoint(2);
  std::string url = "http://127.0.0.1:" + std::to_string(endpoint.port) + "/api/1/envelope/";
  pid_t child = ::fork();
  if (child == 0) {
    // Events go out as they are captured: this endpoint refuses nothing, so hold them back by
    // sending to a port nobody serves.
    start("http://127.0.0.1:9/api/1/envelope/");
    kivo::log::get("kivo::uri")->warn("received url kivo://auth/desktop_redirect?refresh_token=s3cret");
    kivo::log::get("kivo::test")->error("something failed at https://a.dev/x?token=t");
    ::raise(SIGSEGV);
    // Reached just if the signal did not end the child; the exit would then fail the WIFSIGNALED
    // check. _exit also skips the exit handlers copied from the parent.
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The process must still die from the signal after writing its report, so that whoever waits for
  // it sees the crash.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  std::string crash, event;
  for (const auto& entry : fs::directory_iterator(reports_directory())) {
    (entry.path().extension() == ".txt" ? crash : event) = read_file(entry.path());
  }
  EXPECT_NE(crash.find("signal: 11"), std::string::npos) << crash;
  EXPECT_NE(crash.find("environment: linux_stable_release"), std::string::npos) << crash;
  // The closing quote in the needle proves that the URL ends there, with its query gone.
  EXPECT_NE(event.find("something failed at https://a.dev/x\""), std::string::npos) << event;
  EXPECT_NE(event.find("kivo://auth/desktop_redirect\""), std::string::npos) << event;  // the breadcrumb
  EXPECT_EQ(event.find("s3cret"), std::string::npos) << event;
  EXPECT_EQ(event.find("token=t"), std::string::npos) << event;

  send_pending(url);
  // After the join the endpoint thread has finished writing, so received can be read without a
  // lock.
  endpoint.thread.join();
  EXPECT_NE(endpoint.received.find("POST /api/1/envelope/"), std::string::npos);
  EXPECT_NE(endpoint.received.find("signal: 11"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(reports_directory()));
  ::unsetenv("XDG_STATE_HOME");
  fs::remove_all(dir);
}

TEST(CrashReporting, FollowsTheUsersSwitchWithoutARestart) {
  using settings::privacy::IsCrashReportingEnabled;
  using settings::privacy::IsTelemetryEnabled;
  using settings::privacy::KivoDrivePrivacySettings;
  auto dir = fs::temp_directory_path() / ("kivo-crash-switch-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  kivoui::core::AppOptions options;
  options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
  options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
  kivoui::core::App app(std::move(options));
  const std::string url = "http://127.0.0.1:9/api/1/envelope/";
  const bool started = app.update([&](kivoui::core::AppContext& cx) {
    std::shared_ptr<kivo_core::user_preferences::UserPreferences> preferences =
        std::make_shared<test_support::MemoryPreferences>(
            std::map<std::string, std::string>{{"CrashReportingEnabled", "false"}});
    // The stored value false has to be in place before the settings are registered and the switch
    // is followed, or the first start would not see it.
    cx.add_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>(
        [&](auto&) { return kivoui_extras::user_preferences::UserPreferencesModel{preferences}; });
    settings::register_all(cx);
    return follow_privacy_switch(cx, url);
  });
  EXPECT_FALSE(started) << "switched off before the start";
  EXPECT_FALSE(running());
  // The first parameter is there to deduce the setting's type S; its value is unused.
  const auto set = [&]<class S>(S, bool on) {
    app.update([&](kivoui::core::AppContext& cx) {
      ASSERT_TRUE((kivo_core::settings::set_setting<KivoDrivePrivacySettings, S>(cx, on)));
    });
  };
  set(IsTelemetryEnabled{}, false);
  EXPECT_FALSE(running()) << "another switch neither starts nor stops it";
  set(IsCrashReportingEnabled{}, true);
  EXPECT_TRUE(running());
  set(IsCrashReportingEnabled{}, false);
  EXPECT_FALSE(running());
  ::unsetenv("XDG_STATE_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo::crash_reporting
