// Start of the real executable to its first drawn frame ("FIRST_FRAME_DRAWN" in its start-up
// report), beside `xterm -e true` started and ended in the same run as a reference when xterm and
// a display are there. Target: at most 150 ms.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// The process's own environment, which both benchmarks copy as the base for their children.
extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path executable() {
  // The variable wins. Otherwise the path is found from this binary's place: build/bench/x leads
  // to build/app/kivo.
  if (const char* given = std::getenv("KIVO_EXECUTABLE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "kivo";
}

// Spawns `argv` with `environment` and waits until its output holds `needle` (or it ends).
double run_until(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& needle) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error share one pipe, so the needle is found on either.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args, envp;
  // These pointers borrow from the caller's strings, which stay alive through the spawn. Both
  // arrays must end in a null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawnp returns the error number itself, so any non-zero value is a failure and there is
  // no child to wait for.
  if (failed != 0) {
    ::close(fds[0]);
    return -1;
  }
  std::string text;
  char buffer[4096];
  double elapsed = -1;
  // Reads on after the match until end of file, so the child never blocks on a full pipe while it
  // shuts down. End of file can come only because the parent has closed its own write end above.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, n);
    // Searches all text so far, since the needle may be split between two reads. The elapsed test
    // keeps the time of the first match and sends the signal once.
    if (!needle.empty() && elapsed < 0 && text.find(needle) != std::string::npos) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Its window stays open until asked to end.
      ::kill(pid, SIGTERM);
    }
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Taken after waitpid, so the time includes the child's complete exit.
  if (needle.empty()) elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return elapsed;
}

std::vector<std::string> kivo_environment(const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    env.push_back(std::string(v) + "=" + (home / v).string());
  }
  env.push_back("CI=1");
  env.push_back("SPDLOG_LEVEL=kivo::launch=debug");
  return env;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  auto home = fs::temp_directory_path() / ("kb-" + std::to_string(::getpid()));
  auto env = kivo_environment(home);
  for (auto _ : state) {
    double ms = run_until({executable().string()}, env, "FIRST_FRAME_DRAWN");
    if (ms < 0) {
      state.SkipWithError("no first frame");
      break;
    }
    // Manual time is given in seconds: 150 ms is passed as 0.15. Shutting the window down is left
    // out.
    state.SetIterationTime(ms / 1000);
  }
  state.counters["target_ms"] = 150;
  // Also reached after the break above; a directory that does not exist is no error here.
  fs::remove_all(home);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_XtermTrueReference(benchmark::State& state) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  if (!std::getenv("DISPLAY") || ::access("/usr/bin/xterm", X_OK) != 0) {
    state.SkipWithError("needs xterm and a display (run under xvfb-run)");
    return;
  }
  // The empty needle times xterm from spawn to exit, not to a first frame.
  for (auto _ : state) state.SetIterationTime(run_until({"xterm", "-e", "true"}, env, "") / 1000);
}
BENCHMARK(BM_XtermTrueReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
