/*
 * Checks how a launch chooses between the installation-detection server and the application, first
 * by calling main with callbacks in this process and then by running the real executable, whose
 * path comes from KIVO_EXECUTABLE. Child starts it with its output on a pipe, and finish collects
 * that output and the exit status. Server answers are fetched over a plain loopback socket, with
 * retries until the new process listens. One server must be stopped and reaped before the next can
 * take the port.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "channel/state.h"
#include "program/entry.h"
#include "server_process.h"

// POSIX leaves this declaration to the program. Child::start hands it to posix_spawn, so variables
// set before a start reach the child.
extern char** environ;

namespace kivo::program {
namespace {

TEST(ProgramEntry, ServerSwitchMatchesOnlyTheExactArgument) {
  using Args = std::vector<const char*>;
  // The match is on a whole argument at any position and is case-sensitive: a suffix such as =1, a
  // shortened switch or leading non-UTF-8 bytes all leave the application in charge.
  struct Case {
    Args arguments;
    bool server;
  } cases[] = {
      {{"kivo", "--installation-detection-server"}, true},
      {{"--installation-detection-server", "kivo"}, true},  // the program path counts too
      {{"kivo", "--a", "kivo://x", "--installation-detection-server"}, true},
      {{"kivo"}, false},
      {{"kivo", "--installation-detection-server=1"}, false},
      {{"kivo", "--INSTALLATION-DETECTION-SERVER"}, false},
      {{"kivo", "--installation-detection"}, false},
      {{"kivo", "\xff\xfe--installation-detection-server"}, false},
  };
  for (const auto& c : cases) {
    int application_runs = 0, server_runs = 0;
    auto result = main(
        c.arguments, [&] { return ++application_runs, ProgramResult{}; },
        [&] { return ++server_runs, ProgramResult{}; });
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(server_runs, c.server ? 1 : 0) << c.arguments.back();
    EXPECT_EQ(application_runs, c.server ? 0 : 1) << c.arguments.back();
  }
}

TEST(ProgramEntry, MainStoresTheBuildRecordFirstAndPassesTheEntryResultOn) {
  std::vector<const char*> args = {"kivo"};
  auto result = main(args, [] {
    // The application sees the configured record, not the initial Dev one.
    EXPECT_EQ(kivo_core::channel::ChannelState::app_id().to_string(), "dev.kivo.Kivo");
    return ProgramResult{std::unexpected(ProgramError{"Launch failed"})};
  }, [] { return ProgramResult{}; });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().debug_text, "Launch failed");
  // Success maps to 0, an error to 1 with its text on standard error. The capture starts after the
  // success case, so it holds only the error line.
  EXPECT_EQ(exit_status(ProgramResult{}), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status(result), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Launch failed\n");
}

// The executable itself, run as a child process with its output captured.
struct Child {
  pid_t pid = -1;
  int out = -1;  // standard output and standard error together

  static Child start(std::vector<std::string> arguments) {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable));
    // argv only points into arguments, which is taken by value and so stays alive until
    // posix_spawn has returned.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, executable, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end: while it stays open, the read in finish would never
    // see end of file and would block forever.
    close(pipe_fds[1]);
    child.out = pipe_fds[0];
    return child;
  }

  // Reads until the child closes its output, then reaps it.
  std::pair<int, std::string> finish() {
    std::string text;
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = read(out, buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), n);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 marks a child ended by a signal, which can't be confused with an exit code from 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }

  // The signal has to go first, because finish blocks until the child's output closes.
  std::string kill_and_reap() {
    ::kill(pid, SIGTERM);
    return finish().second;
  }
};

// A raw HTTP/1.1 GET on the loopback port; empty when nothing answers.
std::string http_get(std::uint16_t port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Connection: close asks the server to hang up after the answer, which is what ends the read
    // loop below.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    std::array<char, 4096> buffer;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) answer.append(buffer.data(), n);
  }
  close(fd);
  return answer;
}

std::string wait_for_answer(std::uint16_t port, const std::string& path) {
  // Up to 100 attempts with 50 ms between them give a starting server about 5 seconds; an empty
  // result then means it never answered.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto answer = http_get(port, path);
    if (!answer.empty()) return answer;
    usleep(50'000);
  }
  return {};
}

// The only test that uses the fixed port 9277, so tests running in parallel never race for it.
TEST(ProgramExecutable, ServerModeServesTheRouteAndNotTheApplication) {
  auto child = Child::start({"--some-flag", "--installation-detection-server", "kivo://open"});
  auto answer = wait_for_answer(9277, "/install_detection");
  if (answer.empty()) {
    FAIL() << "the server did not answer: " << child.kill_and_reap();
  }
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\nok")) << answer;
  EXPECT_TRUE(http_get(9277, "/").starts_with("HTTP/1.1 404"));

  // A second server finds the port taken and fails clearly.
  auto second = Child::start({"--installation-detection-server"});
  // No signal is sent here: finish returns only because the second process exits by itself after
  // the failed bind.
  auto [status, output] = second.finish();
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("Error: could not bind 127.0.0.1:9277"), std::string::npos) << output;

  // Frees the port; otherwise the spawned server below could not bind, and the old one would
  // answer in its place.
  child.kill_and_reap();

  // The application's own spawn: its arguments, then the switch; the server answers.
  auto spawned = app_installation_detection::spawn_server(std::getenv("KIVO_EXECUTABLE"), {"--some-flag"});
  ASSERT_TRUE(spawned.has_value());
  EXPECT_TRUE(wait_for_answer(9277, "/install_detection").ends_with("\r\n\r\nok"));
  (void)spawned->kill();
  (void)spawned->wait();
}

TEST(ProgramExecutable, ApplicationRunsWithoutTheSwitch) {
  // Integration mode logs to standard error and serves until SIGTERM; its own folders keep it
  // apart from any other instance of this user.
  auto home = std::filesystem::temp_directory_path() / ("kp-" + std::to_string(getpid()));
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // Must happen before Child::start, which passes on the environment as it is at the spawn.
    setenv(variable, (home / variable).c_str(), 1);
  }
  setenv("KIVO_INTEGRATION", "1", 1);
  for (const char* step : {"SDL_VIDEODRIVER=x11", "DRI_PRIME=1", "LIBGL_ALWAYS_SOFTWARE=1"}) putenv(const_cast<char*>(step));
  auto child = Child::start({"--installation-detection-server=1"});
  std::string output;
  std::array<char, 4096> buffer;
  const std::string started = "Starting kivo with channel state ChannelState { channel: Stable";
  // Waits for the window so that SIGTERM meets a running application. A read of 0 or less means
  // the output ended early, and the checks below then show what was printed.
  while (output.find("Opened window") == std::string::npos) {
    ssize_t n = read(child.out, buffer.data(), buffer.size());
    if (n <= 0) break;
    output.append(buffer.data(), n);
  }
  ::kill(child.pid, SIGTERM);
  auto [status, rest] = child.finish();
  // finish returns only what the loop above has not read, so both parts are joined before the
  // search.
  output += rest;
  // 0 needs a normal exit after SIGTERM; death by the signal would give -1.
  EXPECT_EQ(status, 0);
  EXPECT_NE(output.find(started), std::string::npos) << output;
  EXPECT_NE(output.find("Encountered unknown command-line arguments: [\"--installation-detection-server=1\"]"),
            std::string::npos)
      << output;
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace kivo::program
