#include "shell_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "terminal/bootstrap/init_script.h"

namespace kivo::test {
namespace {

using terminal::ShellType;
namespace ansi = terminal::model::ansi;

std::string program_path(ShellType shell) {
  switch (shell) {
    case ShellType::Bash: return "/bin/bash";
    case ShellType::Zsh: return "/bin/zsh";
    case ShellType::Fish: return "/usr/bin/fish";
    case ShellType::PowerShell: break;
  }
  throw std::runtime_error("no such shell here");
}

// The argument vector the terminal starts each shell with.
std::vector<std::string> arguments(ShellType shell) {
  const std::string path = program_path(shell);
  const std::string init = terminal::bootstrap::render_init_script(terminal::bootstrap::init_shell_script_path(shell));
  switch (shell) {
    case ShellType::Bash:
      return {path, "-c", "exec -a bash '" + path + "' --rcfile <(echo '" + init + "')"};
    case ShellType::Fish:
      return {path, "--no-config", "-c", "exec '" + path + "' --login --init-command '" + init + "'"};
    case ShellType::Zsh:
      return {path, "-c", "exec -a -zsh '" + path + "' -g --no-rcs"};
    case ShellType::PowerShell: break;
  }
  return {};
}

}  // namespace

ShellSession::ShellSession(ShellType shell, bool type_bootstrap) : shell_(shell), type_bootstrap_(type_bootstrap) {
  char home_template[] = "/tmp/kivo-shell-XXXXXX";
  home_ = mkdtemp(home_template);
  const std::vector<std::string> argv = arguments(shell);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    std::vector<std::string> env = {"HOME=" + home_, "TERM=xterm-256color", "COLORTERM=truecolor",
                                    "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
                                    "USER=kivo", "KIVO_IS_LOCAL_SHELL_SESSION=1", "KIVO_HONOR_PS1=0",
                                    "TERM_PROGRAM=Kivo"};
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    chdir(home_.c_str());
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (shell == ShellType::Zsh) type(terminal::bootstrap::typed_init_script(terminal::bootstrap::init_shell_script_path(shell)) + "\n");
}

ShellSession::~ShellSession() {
  if (master_ >= 0) close(master_);
  if (pid_ > 0) {
    kill(pid_, SIGHUP);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void ShellSession::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
      // Keep draining output so a shell blocked on writing can go on reading.
      char buffer[65536];
      const ssize_t r = ::read(master_, buffer, sizeof buffer);
      if (r > 0) consume(std::string_view(buffer, static_cast<std::size_t>(r)));
    }
  }
}

bool ShellSession::read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return done();
    consume(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (bootstrap_due_) {
      // Typed after the read that held InitShell, as the terminal does, never in the middle of
      // scanning it.
      bootstrap_due_ = false;
      type_bootstrap();
    }
  }
  return true;
}

void ShellSession::type_bootstrap() {
  std::string script = terminal::bootstrap::load_script_asset(shell_);
  // fish takes the script as one paste (its editor would otherwise redraw per character).
  if (shell_ == ShellType::Fish) script = "\x1b[200~ " + script + "\x1b[201~\r";
  type(script);
}

bool ShellSession::wait_for_hooks(std::string_view name, std::size_t n) {
  return read_until([&] { return count(name) >= n; });
}

std::size_t ShellSession::count(std::string_view name) const {
  std::size_t n = 0;
  for (const ObservedHook& h : hooks_) n += h.hook.name() == name;
  return n;
}

void ShellSession::consume(std::string_view bytes) {
  raw_.append(bytes);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (scan_) {
      case Scan::Text:
        if (c == 0x1B) {
          scan_ = Scan::Escape;
        } else if (c >= 0x20 || c == '\n') {
          text_ += ch;
        }
        break;
      case Scan::Escape:
        sequence_.clear();
        scan_ = c == 'P' ? Scan::Dcs : c == ']' ? Scan::Osc : c == '[' ? Scan::Csi : Scan::Text;
        break;
      case Scan::Csi:
        if (c >= 0x40 && c <= 0x7E) scan_ = Scan::Text;
        break;
      case Scan::Osc:
      case Scan::OscEscape:
        if (c == 0x07 || (scan_ == Scan::OscEscape && c == '\\')) {
          scan_ = Scan::Text;  // OSC hooks are not used on this platform.
        } else {
          scan_ = c == 0x1B ? Scan::OscEscape : Scan::Osc;
        }
        break;
      case Scan::Dcs:
      case Scan::DcsEscape:
        if (c == 0x9C || (scan_ == Scan::DcsEscape && c == '\\')) {
          std::size_t i = 0;
          while (i < sequence_.size() && sequence_[i] >= 0x20 && sequence_[i] <= 0x3F) ++i;
          if (i < sequence_.size() && sequence_[i] == 'd') {
            ansi::decode_hex_hook(std::string_view(sequence_).substr(i + 1), [&](ansi::HookResult result) {
              if (!result) throw std::runtime_error("unreadable hook: " + result.error());
              hooks_.push_back({std::move(*result), std::move(text_)});
              text_.clear();
            });
            if (type_bootstrap_ && !hooks_.empty() && hooks_.back().hook.name() == "InitShell" &&
                count("InitShell") == 1) {
              bootstrap_due_ = true;
            }
          }
          scan_ = Scan::Text;
        } else if (c == 0x1B) {
          scan_ = Scan::DcsEscape;
        } else {
          sequence_ += ch;
          scan_ = Scan::Dcs;
        }
        break;
    }
  }
}

}  // namespace kivo::test
