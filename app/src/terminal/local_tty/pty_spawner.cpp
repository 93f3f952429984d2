/*
 * Starts shells in pseudoconsoles through one application-wide model. spawn_for_terminal makes
 * sure the model exists, then runs spawn inside update_model, which counts the attempt, builds the
 * environment block from the child environment and starts the pty. A started pty is resized before
 * it goes to the caller; a failed start leaves as error text.
 */
#include "terminal/local_tty/pty_spawner.h"

#include "log.h"
#include "terminal/local_tty/environment.h"

namespace kivo::terminal::local_tty {

void PtySpawner::register_singleton(kivoui::core::AppContext& app) {
  if (app.has_singleton_model<PtySpawner>()) return;
  app.add_singleton_model<PtySpawner>([](Context&) { return PtySpawner{}; });
}

std::expected<Pty, std::string> PtySpawner::spawn_for_terminal(const PtySpawnOptions& options,
                                                              kivoui::core::AppContext& app) {
  register_singleton(app);
  auto pty = app.update_model(app.get_singleton_model<PtySpawner>(),
                              [&](PtySpawner& spawner, Context& cx) { return spawner.spawn(options, cx); });
  if (pty) pty->resize(options.size);
  return pty;
}

std::expected<Pty, std::string> PtySpawner::spawn(const PtySpawnOptions& options, Context&) {
  ++spawn_count_;
  // Telemetry is not kept yet: the event is logged where it would be queued.
  log::get("kivo::terminal::local_tty::pty_spawner")->debug("Telemetry event: Pty Spawned");
  auto environment = environment_block(build_child_environment(options, process_environment()));
  auto pty = Pty::spawn(options, environment);
  if (!pty) return std::unexpected(pty.error().message);
  // The local result has another error type than the return value, so the pty itself is moved out.
  return std::move(*pty);
}

}  // namespace kivo::terminal::local_tty
