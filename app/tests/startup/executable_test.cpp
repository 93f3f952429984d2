// The real executable, started as the user would, with its own folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process_command_line.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Instance {
  pid_t pid = -1;
  int out = -1;
  std::string text;

  // Reads output until `needle` has appeared (counting from `from`), or the deadline passes.
  bool wait_for(const std::string& needle, std::size_t from = 0, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (text.find(needle, from) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{out, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) return text.find(needle, from) != std::string::npos;
      text.append(buffer, n);
    }
    return true;
  }
  int wait_exit() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int terminate() {
    ::kill(pid, SIGTERM);
    wait_for("Tearing down app services...", 0, 10s);
    return wait_exit();
  }
};

struct ExecutableTest : testing::Test {
  // Short: the socket path inside it must fit a Unix socket address (108 bytes).
  fs::path home = fs::temp_directory_path() /
                  ("kx-" + std::to_string(::getpid()) + "-" + std::to_string(testing::UnitTest::GetInstance()->random_seed() + ::rand() % 1000));
  std::vector<std::string> environment;

  void SetUp() override {
    // Its windows are real ones: scripts/run-tests.sh gives every test a display.
    const char* display = std::getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "needs a display";
    fs::remove_all(home);
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    environment = {"HOME=" + home.string(),
                   "PATH=" + std::string(std::getenv("PATH")),
                   "DISPLAY=" + std::string(display),
                   "XAUTHORITY=" + std::string(std::getenv("XAUTHORITY") ? std::getenv("XAUTHORITY") : ""),
                   "XDG_CONFIG_HOME=" + (home / "config").string(),
                   "XDG_DATA_HOME=" + (home / "data").string(),
                   "XDG_STATE_HOME=" + (home / "state").string(),
                   "XDG_CACHE_HOME=" + (home / "cache").string(),
                   "XDG_RUNTIME_DIR=" + (home / "run").string(),
                   "KIVO_INTEGRATION=1",
                   "SPDLOG_LEVEL=debug",
                   "NO_COLOR=1",
                   // Every graphics fallback already applied: no standby child unless a test asks.
                   "SDL_VIDEODRIVER=x11",
                   "DRI_PRIME=1",
                   "LIBGL_ALWAYS_SOFTWARE=1"};
  }
  void TearDown() override { fs::remove_all(home); }

  Instance start(std::vector<std::string> arguments, const fs::path& cwd = {}) {
    const char* executable = std::getenv("KIVO_EXECUTABLE");
    EXPECT_NE(executable, nullptr);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv{const_cast<char*>(executable)};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    Instance instance;
    EXPECT_EQ(::posix_spawn(&instance.pid, executable, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    instance.out = fds[0];
    return instance;
  }

  // The whole text of a file; empty when it is not there.
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits until the file holds `needle` (false when the deadline passes first).
  static bool wait_for_file_text(const fs::path& path, const std::string& needle, std::chrono::seconds limit = 20s) {
    for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (read_file(path).find(needle) != std::string::npos) return true;
      ::poll(nullptr, 0, 20);
    }
    return read_file(path).find(needle) != std::string::npos;
  }
  void drop_variable(const std::string& entry) {
    environment.erase(std::remove(environment.begin(), environment.end(), entry), environment.end());
  }

  // The text of an output line that contains `needle`.
  static std::string line_with(const std::string& text, const std::string& needle) {
    auto at = text.find(needle);
    if (at == std::string::npos) return {};
    auto begin = text.rfind('\n', at);
    auto end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin == std::string::npos ? 0 : begin + 1));
  }
};

TEST_F(ExecutableTest, StartsInOrderAndTakesASecondInstancesUrls) {
  auto first = start({"--bogus", "relative"});
  ASSERT_TRUE(first.wait_for("Start-up marks:")) << first.text;
  EXPECT_NE(first.text.find("Encountered unknown command-line arguments: [\"--bogus\", \"relative\"]"), std::string::npos);
  EXPECT_NE(line_with(first.text, "Registered singleton models in order: ")
                .find("kivoui_extras::user_preferences::UserPreferencesModel, kivo::crash_recovery::CrashRecovery, "
                      "kivoui_extras::secure_storage::SecureStorageModel, kivo::user_config::KivoConfig, "
                      "kivo::app_services::SingleInstanceManager, "
                      "kivo_core::semantic_selection::SemanticSelection, kivo::experiments::ServerExperiments, "
                      "kivo::terminal::history::History, kivo::system::info::SystemInfo, "
                      "kivo::interval_timer::IntervalTimer"),
            std::string::npos)
      << first.text;
  std::string marks = line_with(first.text, "Start-up marks: ");
  std::size_t at = 0;
  for (const char* mark : {"LOG_FILE_SETUP_COMPLETE", "READ_USER_DEFAULTS_AND_INITIALIZE_SETTINGS", "INIT_CRASH_REPORTING",
                           "INITIALIZE_TELEMETRY_COLLECTION", "SQLITE_INITIALIZED", "SINGLETON_MODELS_REGISTERED",
                           "APP_LAUNCHED", "KEYBINDINGS_LOADED", "WINDOWS_CREATED", "FIRST_FRAME_DRAWN"}) {
    auto found = marks.find(std::string(mark) + "=", at);
    ASSERT_NE(found, std::string::npos) << mark << " in " << marks;
    at = found + 1;
  }
  EXPECT_NE(first.text.find("Opened window 0"), std::string::npos);

  // A second start forwards its URL over the socket and ends at once; the first acts on it.
  std::size_t before = first.text.size();
  auto second = start({"kivo://action/new_window?path=%2Ftmp"});
  EXPECT_EQ(second.wait_exit(), 0);
  ASSERT_TRUE(first.wait_for("Opened window 1", before)) << first.text.substr(before);
  EXPECT_NE(first.text.find("Uri Service received request: [kivo://action/new_window]", before), std::string::npos);

  // Without URLs it asks for a window at its working folder, the folder name escaped in the query.
  fs::path odd = home / "a b&c#d";
  fs::create_directories(odd);
  before = first.text.size();
  auto third = start({}, odd);
  EXPECT_EQ(third.wait_exit(), 0);
  ASSERT_TRUE(first.wait_for("Opened window 2", before)) << first.text.substr(before);

  EXPECT_EQ(first.terminate(), 0);
  EXPECT_NE(first.text.find("Tearing down app services..."), std::string::npos);
}

TEST_F(ExecutableTest, WithoutADesktopItEndsWithAnErrorAndNeverBecomesTheInstance) {
  // A display number no X server serves; with no driver asked for, SDL would fall back to one
  // whose windows show nowhere.
  int unused = 990;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) || fs::exists("/tmp/.X" + std::to_string(unused) + "-lock")) {
    ++unused;
  }
  const std::vector<std::string> desktop = environment;
  drop_variable("SDL_VIDEODRIVER=x11");
  std::replace_if(environment.begin(), environment.end(), [](const std::string& entry) { return entry.starts_with("DISPLAY="); },
                  "DISPLAY=:" + std::to_string(unused));
  auto hidden = start({});
  bool ended = hidden.wait_for("Error: ", 0, 20s);
  if (!ended) ::kill(hidden.pid, SIGKILL);
  EXPECT_EQ(hidden.wait_exit(), 1) << hidden.text;
  EXPECT_NE(hidden.text.find("Error: cannot open display \":" + std::to_string(unused) + "\""), std::string::npos)
      << hidden.text;
  EXPECT_EQ(hidden.text.find("Opened window"), std::string::npos) << hidden.text;
  // Nothing graphical failed: no recovery step is taken or kept for the next start.
  EXPECT_EQ(read_file(home / "config" / "kivo" / "Kivo" / "user_preferences.json").find("CrashRecoveryMechanism"),
            std::string::npos);

  // The next start, from the desktop, is the instance itself rather than forwarding to a hidden one.
  environment = desktop;
  auto shown = start({});
  ASSERT_TRUE(shown.wait_for("Start-up marks:")) << shown.text;
  EXPECT_NE(shown.text.find("Opened window 0"), std::string::npos);
  EXPECT_EQ(shown.terminate(), 0);
}

TEST_F(ExecutableTest, OnlyTheInstanceThatHoldsTheLockMovesTheLogFiles) {
  // Records go to the log file, as in a start from the desktop's menu.
  drop_variable("KIVO_INTEGRATION=1");
  const fs::path logs = home / "state" / "kivo" / "Kivo" / "logs";
  fs::create_directories(logs);
  std::ofstream(logs / "kivo.log") << "the run before\n";
  // A run that ended before its rotation left its log waiting.
  std::ofstream(logs / "kivo.log.old.temp") << "an unrotated run\n";

  auto first = start({});
  ASSERT_TRUE(wait_for_file_text(logs / "kivo.log", "Start-up marks:")) << read_file(logs / "kivo.log");
  EXPECT_TRUE(wait_for_file_text(logs / "kivo.log.old.1", "an unrotated run")) << read_file(logs / "kivo.log.old.1");
  EXPECT_TRUE(read_file(logs / "kivo.log.old.0").starts_with("the run before\n")) << read_file(logs / "kivo.log.old.0");

  // Later starts forward and end; the running instance's log goes on whole under its name.
  for (int window : {1, 2}) {
    auto later = start({}, home);
    EXPECT_EQ(later.wait_exit(), 0);
    ASSERT_TRUE(wait_for_file_text(logs / "kivo.log", "Opened window " + std::to_string(window)))
        << read_file(logs / "kivo.log");
  }
  const std::string log = read_file(logs / "kivo.log");
  EXPECT_NE(log.find("Start-up marks:"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(logs / "kivo.log.old.temp"));
  EXPECT_TRUE(read_file(logs / "kivo.log.old.0").starts_with("the run before\n"));
  EXPECT_EQ(read_file(logs / "kivo.log.old.1"), "an unrotated run\n");
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(first.wait_exit(), 0);
}

TEST_F(ExecutableTest, ALaterStartFromADeletedFolderOpensAWindow) {
  auto first = start({});
  ASSERT_TRUE(first.wait_for("Start-up marks:")) << first.text;
  // The second start inherits a working folder that no longer exists.
  const fs::path gone = home / "gone";
  fs::create_directories(gone);
  const fs::path back = fs::current_path();
  fs::current_path(gone);
  fs::remove(gone);
  std::size_t before = first.text.size();
  auto later = start({});
  fs::current_path(back);
  EXPECT_EQ(later.wait_exit(), 0) << later.text;
  ASSERT_TRUE(first.wait_for("Opened window 1", before)) << first.text.substr(before);
  EXPECT_EQ(first.text.find("Could not parse path", before), std::string::npos);
  EXPECT_EQ(first.terminate(), 0);
}

TEST_F(ExecutableTest, URLsForwardedWhileTheFirstIsStillLaunchingAreActedOnOnceItIsUp) {
  auto first = start({});
  // The socket is served from the lock check on, before the launch registers anything.
  ASSERT_TRUE(first.wait_for("Serving the URI service at ")) << first.text;
  auto second = start({"kivo://action/new_window?path=%2Ftmp"});
  EXPECT_EQ(second.wait_exit(), 0) << second.text;
  EXPECT_EQ(second.text.find("Failed to forward startup args"), std::string::npos) << second.text;
  // Its own first window and the forwarded one, whichever the launch reached first.
  ASSERT_TRUE(first.wait_for("Opened window 1")) << first.text;
  EXPECT_NE(first.text.find("Uri Service received request: [kivo://action/new_window]"), std::string::npos);
  EXPECT_EQ(first.terminate(), 0);
}

TEST_F(ExecutableTest, AHolderThatDoesNotAnswerIsReportedNotJoinedByASecondInstance) {
  // This test holds the instance lock and serves nothing, as a hung instance would.
  fs::path lock = home / "state" / "kivo" / "Kivo" / "kivo.lock";
  fs::create_directories(lock.parent_path());
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto second = start({"kivo://home/desktop_redirect"});
  EXPECT_EQ(second.wait_exit(), 1);
  second.wait_for("Error: ", 0, 5s);
  EXPECT_NE(second.text.find("Failed to forward startup args: IPC Client failed to send message; trying once more"),
            std::string::npos)
      << second.text;
  EXPECT_NE(second.text.find("Error: Kivo is already running but did not take the start-up arguments"), std::string::npos)
      << second.text;
  EXPECT_EQ(second.text.find("Opened window"), std::string::npos);
  ::close(fd);
}

TEST_F(ExecutableTest, AHolderThatEndsWhileTheSecondWaitsIsReplacedByIt) {
  // An instance that is ending has closed its server but holds the lock a moment longer.
  fs::path lock = home / "state" / "kivo" / "Kivo" / "kivo.lock";
  fs::create_directories(lock.parent_path());
  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto second = start({});
  ASSERT_TRUE(second.wait_for("trying once more", 0, 10s)) << second.text;
  ::close(fd);
  ASSERT_TRUE(second.wait_for("Start-up marks:")) << second.text;
  EXPECT_EQ(second.text.find("Error: "), std::string::npos) << second.text;
  EXPECT_EQ(second.terminate(), 0);
}

TEST_F(ExecutableTest, RegistersItsUrlSchemeWithTheDesktop) {
  auto first = start({});
  ASSERT_TRUE(first.wait_for("Start-up marks:")) << first.text;
  // The entry and the association are written beside the launch; wait for them.
  auto entry_path = home / "data" / "applications" / "dev.kivo.Kivo.desktop";
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !std::filesystem::exists(entry_path) && std::chrono::steady_clock::now() < until;) {
    ::poll(nullptr, 0, 20);
  }
  std::ifstream entry(entry_path);
  std::stringstream text;
  text << entry.rdbuf();
  EXPECT_NE(text.str().find("MimeType=x-scheme-handler/kivo;\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("Exec=\"" + std::string(std::getenv("KIVO_EXECUTABLE")) + "\" %u\n"), std::string::npos)
      << text.str();
  auto deadline = std::chrono::steady_clock::now() + 20s;
  std::string associations;
  while (associations.find("x-scheme-handler/kivo=dev.kivo.Kivo.desktop") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::ifstream list(home / "config" / "mimeapps.list");
    std::stringstream read;
    read << list.rdbuf();
    associations = read.str();
    if (associations.empty()) ::poll(nullptr, 0, 20);
  }
  EXPECT_NE(associations.find("x-scheme-handler/kivo=dev.kivo.Kivo.desktop"), std::string::npos) << associations;
  EXPECT_EQ(first.terminate(), 0);
}

TEST_F(ExecutableTest, AKilledInstanceDoesNotBlockTheNextStart) {
  auto first = start({});
  ASSERT_TRUE(first.wait_for("Start-up marks:")) << first.text;
  ::kill(first.pid, SIGKILL);
  first.wait_exit();
  ASSERT_TRUE(fs::exists(home / "run" / "kivo" / "Kivo" / "KivoStable_URI_CHANNEL.sock"));

  auto next = start({"kivo://action/new_window?path=%2Ftmp"});
  ASSERT_TRUE(next.wait_for("Start-up marks:")) << next.text;
  EXPECT_EQ(next.text.find("Failed to initialize UriService Server"), std::string::npos) << next.text;
  // It serves: a further start forwards to it.
  auto forwarded = start({"kivo://home/desktop_redirect"});
  EXPECT_EQ(forwarded.wait_exit(), 0);
  EXPECT_EQ(next.terminate(), 0);
}

TEST_F(ExecutableTest, ACrashBeforeTheFirstFramesHandsOverToTheNextGraphicsStep) {
  environment.erase(std::remove(environment.begin(), environment.end(), "LIBGL_ALWAYS_SOFTWARE=1"), environment.end());
  auto first = start({});
  ASSERT_TRUE(first.wait_for("Start-up marks:")) << first.text;
  ASSERT_TRUE(first.wait_for("Waiting for parent with pid " + std::to_string(first.pid))) << first.text;
  std::size_t before = first.text.size();
  ::kill(first.pid, SIGKILL);
  first.wait_exit();
  // The child's output shares the pipe: it takes over and starts the application itself.
  ASSERT_TRUE(first.wait_for("Parent has crashed; continuing execution.", before)) << first.text.substr(before);
  ASSERT_TRUE(first.wait_for("Start-up marks:", before)) << first.text.substr(before);
  std::ifstream preferences(home / "config" / "kivo" / "Kivo" / "user_preferences.json");
  std::stringstream stored;
  stored << preferences.rdbuf();
  EXPECT_NE(stored.str().find("CrashRecoveryMechanism"), std::string::npos) << stored.str();
  EXPECT_NE(stored.str().find("force-dedicated-gpu"), std::string::npos) << stored.str();
  // The recovered instance serves like any primary; a forwarded quit-free URL reaches it.
  auto forwarded = start({"kivo://home/desktop_redirect"});
  EXPECT_EQ(forwarded.wait_exit(), 0);
  // End it: it is not our child, so find it by its parent's pid on the command line.
  before = first.text.size();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string text = test_support::process_command_line(entry.path().filename().string());
    if (text.find("--parent-pid=" + std::to_string(first.pid)) != std::string::npos) {
      ::kill(std::stoi(entry.path().filename().string()), SIGTERM);
    }
  }
  ASSERT_TRUE(first.wait_for("Tearing down app services...", before));

  // A fresh start without any graphics variable begins where the take-over left the chain: at its
  // end, so no standby child is started.
  for (const char* step : {"SDL_VIDEODRIVER=x11", "DRI_PRIME=1"}) {
    environment.erase(std::remove(environment.begin(), environment.end(), step), environment.end());
  }
  auto fresh = start({});
  ASSERT_TRUE(fresh.wait_for("Start-up marks:")) << fresh.text;
  EXPECT_EQ(fresh.text.find("Spawning crash recovery child process"), std::string::npos) << fresh.text;
  EXPECT_EQ(fresh.terminate(), 0);
}

}  // namespace
}  // namespace kivo
