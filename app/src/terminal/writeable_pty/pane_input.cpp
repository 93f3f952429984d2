#include "terminal/writeable_pty/pane_input.h"

namespace kivo::terminal::writeable_pty {

bool line_editor_reads(const local_tty::EchoProbe* probe) { return !probe || !probe->echoes().value_or(false); }

PaneInput create_pty_controller(PtyControllerDeps deps, StartTimer start_timer,
                                std::function<std::optional<ShellType>()> current_shell,
                                std::function<bool()> line_editor_reads,
                                std::function<void(ReadinessEvent)> on_readiness) {
  PaneInput pane;
  // The controller does not exist yet when the readiness model is built; the event callback
  // reaches it through this slot, filled right after.
  auto controller = std::make_shared<PtyController*>(nullptr);
  pane.readiness = std::make_unique<InputReadiness>(
      std::move(start_timer), std::move(current_shell),
      [controller, on_readiness = std::move(on_readiness)](ReadinessEvent event) {
        if (on_readiness) on_readiness(event);
        if (*controller) (*controller)->on_readiness_event(event);
      },
      std::move(line_editor_reads));
  deps.readiness = pane.readiness.get();
  pane.controller = std::make_unique<PtyController>(std::move(deps));
  *controller = pane.controller.get();
  return pane;
}

}  // namespace kivo::terminal::writeable_pty
