// A real shell on a real pseudo-terminal, started as a pane starts it and driven the way the
// terminal drives it: the bootstrap script is typed when InitShell arrives, and every hook in the
// output is decoded in order.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/real_shell.h"

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/shell/shell_type.h"

namespace kivo::test {

struct ObservedHook {
  terminal::model::ansi::DProtoHook hook;
  // Output text (escape sequences removed) that arrived before this hook, since the last one.
  std::string text_before;
};

class ShellSession {
 public:
  // Starts `shell` in an empty home folder; `type_bootstrap` types the bootstrap script when
  // InitShell arrives.
  explicit ShellSession(terminal::ShellType shell, bool type_bootstrap = true);

  void type(std::string_view bytes);
  // Resizes the terminal as a window resize does: the shell is sent SIGWINCH.
  void resize(terminal::local_tty::PtySize size) { shell_.pty().resize(size); }
  // Types the bootstrap script now (for a subshell: after its InitShell).
  void type_bootstrap();
  // Reads output until `done` holds or the timeout passes; false on timeout.
  bool read_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads until `count` hooks named `name` have arrived in total.
  bool wait_for_hooks(std::string_view name, std::size_t count);
  std::size_t count(std::string_view name) const;
  // The last hook named `name`; one read can bring several hooks, so the newest one is not
  // always the one waited for.
  const ObservedHook& last(std::string_view name) const;

  const std::vector<ObservedHook>& hooks() const { return hooks_; }
  const std::string& raw_output() const { return shell_.output(); }
  // Output text after the last hook.
  const std::string& trailing_text() const { return text_; }
  std::string home() const { return shell_.home().string(); }

 private:
  // Scans the output that arrived since the last call.
  void scan_new_output();
  void consume(std::string_view bytes);
  void osc_hook_step(std::string_view osc);

  RealShell shell_;
  bool type_bootstrap_;
  bool bootstrap_due_ = false;
  std::size_t scanned_ = 0;
  std::string text_;
  std::vector<ObservedHook> hooks_;
  // Scanner state across reads: sequences may be split anywhere.
  enum class Scan { Text, Escape, Dcs, DcsEscape, Osc, OscEscape, Csi } scan_ = Scan::Text;
  std::string sequence_;
  std::optional<terminal::model::ansi::DProtoHook> pending_;
};

}  // namespace kivo::test
