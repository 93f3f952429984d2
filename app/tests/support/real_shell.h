// A real shell in a real pseudo-terminal, started exactly the way a terminal pane starts it: the
// program's init arguments, the child environment and the pty spawn of local_tty, in a fresh home
// folder. Tests either hand the `Pty` to an event loop (`take_pty`) or drive it directly with
// `type` and `read_until`.
#pragma once

#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "terminal/bootstrap/init_script.h"
#include "terminal/local_tty/environment.h"
#include "terminal/local_tty/pseudoconsole.h"
#include "terminal/local_tty/shell.h"
#include "terminal/shell/shell_type.h"
#include "util/windows_util.h"

namespace kivo::test {

// The shell's program on this machine, if it is installed.
inline std::optional<std::filesystem::path> installed_shell(terminal::ShellType shell) {
  return util::find_executable(terminal::short_name(shell));
}

// An empty folder under /tmp, removed with everything in it.
class TempHome {
 public:
  TempHome() {
    std::string name = (std::filesystem::temp_directory_path() / "kivo-shell-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The init snippet a pane types into the shell right after spawning it: zsh has no argument that
// runs it, the other shells get it in their arguments (empty here).
inline std::string typed_init(terminal::ShellType shell) {
  namespace bootstrap = terminal::bootstrap;
  if (shell != terminal::ShellType::Zsh) return {};
  return bootstrap::typed_init_script(bootstrap::init_shell_script_path(shell)) + "\n";
}

// Spawns `program` as the pane would, with HOME and the working directory set to `home`; the
// shells find their start-up files there only (no ZDOTDIR or XDG folders of the machine's user).
inline terminal::local_tty::Pty spawn_real_shell(const std::filesystem::path& program, terminal::ShellType shell,
                                                 const std::filesystem::path& home,
                                                 terminal::local_tty::PtySize size = {24, 100, 800, 384},
                                                 bool honor_ps1 = false,
                                                 const terminal::local_tty::EnvironmentMap& extra = {}) {
  namespace local_tty = terminal::local_tty;
  namespace bootstrap = terminal::bootstrap;
  const std::string script = shell == terminal::ShellType::Zsh
                                 ? std::string()
                                 : bootstrap::render_init_script(bootstrap::init_shell_script_path(shell));
  local_tty::PtySpawnOptions options{home, local_tty::shell_command::Executable{program, local_tty::init_shell_args(program, shell, script)},
                                     size};
  options.honor_ps1 = honor_ps1;
  auto environment = local_tty::build_child_environment(options, local_tty::process_environment());
  environment["HOME"] = home.string();
  for (const char* name : {"ZDOTDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HISTFILE", "PROMPT_COMMAND", "PS1"}) {
    environment.erase(name);
  }
  for (const auto& [name, value] : extra) environment[name] = value;
  auto pty = local_tty::Pty::spawn(options, local_tty::environment_block(environment));
  if (!pty) throw std::runtime_error(pty.error().message);
  return std::move(*pty);
}

// A shell driven directly from the test thread.
class RealShell {
 public:
  // Throws when the shell is not installed; check `installed_shell` first to skip instead.
  explicit RealShell(terminal::ShellType shell, terminal::local_tty::PtySize size = {24, 100, 800, 384})
      : shell_(shell), pty_(spawn_real_shell(program_of(shell), shell, home_.path(), size)) {
    type(typed_init(shell));
  }

  terminal::ShellType shell() const { return shell_; }
  const std::filesystem::path& home() const { return home_.path(); }
  terminal::local_tty::Pty& pty() { return pty_; }
  // Every byte read so far.
  const std::string& output() const { return output_; }

  // Writes all of `bytes`, reading output meanwhile so a shell blocked on writing goes on.
  void type(std::string_view bytes) {
    namespace local_tty = terminal::local_tty;
    while (!bytes.empty()) {
      std::size_t count = 0;
      int error = 0;
      switch (pty_.write(bytes, count, error)) {
        case local_tty::IoResult::Done: bytes.remove_prefix(count); break;
        case local_tty::IoResult::Interrupted: break;
        case local_tty::IoResult::WouldBlock: wait_and_read(std::chrono::milliseconds(100)); break;
        case local_tty::IoResult::HungUp:
        case local_tty::IoResult::Failed: throw std::runtime_error("the shell stopped reading");
      }
    }
  }

  // Reads until `done` holds, the shell hangs up or the timeout passes; returns `done()`.
  // `on_bytes` sees each chunk as it arrives (after it is added to `output`).
  bool read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                  const std::function<void(std::string_view)>& on_bytes = {}) {
    on_bytes_ = on_bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && !hung_up_ && std::chrono::steady_clock::now() < deadline) {
      wait_and_read(std::chrono::milliseconds(50));
    }
    on_bytes_ = {};
    return done();
  }

  bool read_until_output(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return read_until([&] { return output_.find(needle) != std::string::npos; }, timeout);
  }

 private:
  static std::filesystem::path program_of(terminal::ShellType shell) {
    auto program = installed_shell(shell);
    if (!program) throw std::runtime_error("shell not installed");
    return *program;
  }

  void wait_and_read(std::chrono::milliseconds wait) {
    namespace local_tty = terminal::local_tty;
    pollfd p{pty_.master_fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
    char buffer[65536];
    std::size_t count = 0;
    int error = 0;
    switch (pty_.read(buffer, count, error)) {
      case local_tty::IoResult::Done: {
        const std::string_view chunk(buffer, count);
        output_.append(chunk);
        if (on_bytes_) on_bytes_(chunk);
        break;
      }
      case local_tty::IoResult::HungUp: hung_up_ = true; break;
      default: break;
    }
  }

  terminal::ShellType shell_;
  TempHome home_;
  terminal::local_tty::Pty pty_;
  std::string output_;
  bool hung_up_ = false;
  std::function<void(std::string_view)> on_bytes_;
};

}  // namespace kivo::test
