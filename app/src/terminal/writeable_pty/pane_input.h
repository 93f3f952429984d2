// The one step that gives a terminal pane its way into the shell: the input-readiness model
// first, then the PTY controller that waits on it. Readiness events reach the controller.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "terminal/writeable_pty/input_readiness.h"
#include "terminal/writeable_pty/pty_controller.h"

namespace kivo::terminal::writeable_pty {

struct PaneInput {
  // Declared first: the controller holds a pointer to it.
  std::unique_ptr<InputReadiness> readiness;
  std::unique_ptr<PtyController> controller;
};

// Whether the shell's line editor has the terminal, by its echo: yes while the terminal does not
// echo, and when nothing can be known (no terminal yet, or the session is closing).
bool line_editor_reads(const local_tty::EchoProbe* probe);

// `deps.readiness` is filled here. `line_editor_reads` is the readiness model's (optional).
// `on_readiness` (optional) sees each readiness event before the controller does.
PaneInput create_pty_controller(PtyControllerDeps deps, StartTimer start_timer,
                                std::function<std::optional<ShellType>()> current_shell,
                                std::function<bool()> line_editor_reads = {},
                                std::function<void(ReadinessEvent)> on_readiness = {});

}  // namespace kivo::terminal::writeable_pty
