// Whether the shell is at a prompt and may be sent queued input.
//
// Ready 50 ms after a prompt was reported (zsh: after the line editor also set a terminal mode
// following the prompt) once the shell's line editor has the terminal, busy as soon as a command
// starts. UI thread only; the timer is the
// owner's (the UI framework's abortable timer in the app, a test clock in tests).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::writeable_pty {

// A running one-shot timer; dropping or cancelling it stops the callback.
class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  virtual void cancel() = 0;
};
using StartTimer = std::function<std::unique_ptr<TimerHandle>(std::chrono::milliseconds, std::function<void()>)>;

enum class ReadinessEvent : std::uint8_t { Ready = 0, Busy = 1 };

enum class ShellReport { Precmd, Preexec, ModeSet };

class InputReadiness {
 public:
  static constexpr auto ready_delay = std::chrono::milliseconds(50);
  // A shell that never hands the terminal to a line editor is taken as ready after this many
  // further delays.
  static constexpr int max_line_editor_waits = 40;

  // `current_shell` answers the shell type of the session the shell reported last, or nullopt
  // when there is none (or it is not registered yet): reports are ignored then.
  // `line_editor_reads` (optional) answers whether the shell's line editor has the terminal now,
  // i.e. the terminal does not echo: a shell that reported its prompt may still be running its
  // prompt hooks, and what it is sent then is echoed into the output instead of being read.
  InputReadiness(StartTimer start_timer, std::function<std::optional<ShellType>()> current_shell,
                 std::function<void(ReadinessEvent)> emit, std::function<bool()> line_editor_reads = {});

  bool ready() const { return ready_; }
  void on_shell_report(ShellReport report);
  // The PTY controller wrote a command.
  void mark_shell_busy();
  // Initial state chosen by the owner.
  void set_ready(bool ready) { ready_ = ready; }

 private:
  void restart_timer();
  void arm_timer();
  void become_busy();

  StartTimer start_timer_;
  std::function<std::optional<ShellType>()> current_shell_;
  std::function<void(ReadinessEvent)> emit_;
  std::function<bool()> line_editor_reads_;
  std::unique_ptr<TimerHandle> pending_timer_;
  int line_editor_waits_ = 0;
  bool ready_ = false;
  bool awaiting_mode_set_ = false;
};

}  // namespace kivo::terminal::writeable_pty
