// A new window of a running app to its first drawn frame: the real executable runs under the
// display, and each iteration asks it for a new window through its own link
// ("kivo://action/new_window"), handed over by a second start as a user's would be. The time is the
// app's own, from the request reaching the window opener to the window's first frame, as it logs
// it. Target: at most 150 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path executable() {
  if (const char* given = std::getenv("KIVO_EXECUTABLE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "kivo";
}

std::vector<std::string> kivo_environment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    env.push_back(std::string(v) + "=" + (home / v).string());
  env.push_back("HOME=" + home.string());
  env.push_back("CI=1");
  env.push_back("SPDLOG_LEVEL=kivo::launch=debug,kivo::root_view=info");
  return env;
}

struct Child {
  pid_t pid = -1;
  int output = -1;
};

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, bool keep_output) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keep_output) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (failed != 0) {
    ::close(fds[0]);
    return {};
  }
  if (!keep_output) {
    ::close(fds[0]);
    return {pid, -1};
  }
  return {pid, fds[0]};
}

// Reads the child's output until a line holds `needle`; the line, or nothing after `timeout`.
std::optional<std::string> read_line_with(int fd, std::string& pending, const std::string& needle,
                                          std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.find(needle) != std::string::npos) return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

void BM_NewWindowToFirstFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display (run under xvfb-run)");
    return;
  }
  const auto home = fs::temp_directory_path() / ("kb-window-" + std::to_string(::getpid()));
  fs::create_directories(home);
  const auto env = kivo_environment(home);
  Child app = spawn({executable().string()}, env, true);
  std::string pending;
  if (app.pid < 0 || !read_line_with(app.output, pending, "FIRST_FRAME_DRAWN", std::chrono::seconds(30))) {
    state.SkipWithError("the app drew no first frame");
  } else {
    const std::string marker = "drew its first frame ";
    // The first window's own line may come before or after the start-up report.
    read_line_with(app.output, pending, marker, std::chrono::milliseconds(500));
    for (auto _ : state) {
      Child second = spawn({executable().string(), "kivo://action/new_window?path=" + home.string()}, env, false);
      auto line = read_line_with(app.output, pending, marker, std::chrono::seconds(20));
      if (second.pid > 0) ::waitpid(second.pid, nullptr, 0);
      if (!line) {
        state.SkipWithError("the new window drew no frame");
        break;
      }
      const double ms = std::strtod(line->c_str() + line->find(marker) + marker.size(), nullptr);
      state.SetIterationTime(ms / 1000);
    }
  }
  state.counters["target_ms"] = 150;
  if (app.pid > 0) {
    ::kill(app.pid, SIGTERM);
    ::waitpid(app.pid, nullptr, 0);
  }
  if (app.output >= 0) ::close(app.output);
  fs::remove_all(home);
}
BENCHMARK(BM_NewWindowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
