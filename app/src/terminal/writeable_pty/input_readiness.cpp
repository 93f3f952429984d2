/*
 * Turns shell reports into a ready flag and Ready or Busy events, using one restartable timer. A
 * prompt report starts the delay, a command start cancels it, and reports are ignored while the
 * shell type is unknown.
 */
#include "terminal/writeable_pty/input_readiness.h"

namespace kivo::terminal::writeable_pty {

InputReadiness::InputReadiness(StartTimer start_timer, std::function<std::optional<ShellType>()> current_shell,
                               std::function<void(ReadinessEvent)> emit, std::function<bool()> line_editor_reads)
    : start_timer_(std::move(start_timer)),
      current_shell_(std::move(current_shell)),
      emit_(std::move(emit)),
      line_editor_reads_(std::move(line_editor_reads)) {}

void InputReadiness::restart_timer() {
  line_editor_waits_ = 0;
  arm_timer();
}

void InputReadiness::arm_timer() {
  // At most one timer is pending, so a repeated prompt report restarts the delay instead of
  // causing a second Ready.
  if (pending_timer_) pending_timer_->cancel();
  pending_timer_ = start_timer_(ready_delay, [this] {
    pending_timer_.reset();
    // The count rises before the comparison: the first 39 firings without a line editor re-arm,
    // the 40th gives up waiting and reports Ready, about 2 seconds after the prompt at 50 ms each.
    if (line_editor_reads_ && !line_editor_reads_() && ++line_editor_waits_ < max_line_editor_waits) {
      arm_timer();
      return;
    }
    ready_ = true;
    emit_(ReadinessEvent::Ready);
  });
}

void InputReadiness::become_busy() {
  if (pending_timer_) {
    pending_timer_->cancel();
    pending_timer_.reset();
  }
  // Busy is emitted only on a change from ready; cancelling a pending delay alone emits nothing.
  if (ready_) {
    ready_ = false;
    emit_(ReadinessEvent::Busy);
  }
}

void InputReadiness::on_shell_report(ShellReport report) {
  auto shell = current_shell_();
  if (!shell) return;
  const bool zsh = *shell == ShellType::Zsh;
  switch (report) {
    case ShellReport::Precmd:
      if (zsh) {
        awaiting_mode_set_ = true;
      } else {
        if (!ready_) restart_timer();
        awaiting_mode_set_ = false;
      }
      break;
    case ShellReport::Preexec:
      become_busy();
      break;
    case ShellReport::ModeSet:
      // Only the first mode set after a zsh prompt counts; later ones find the flag cleared.
      if (zsh && awaiting_mode_set_) {
        if (!ready_) restart_timer();
        awaiting_mode_set_ = false;
      }
      break;
  }
}

void InputReadiness::mark_shell_busy() { become_busy(); }

}  // namespace kivo::terminal::writeable_pty
