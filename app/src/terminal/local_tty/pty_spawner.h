// The application's one way to start a session's shell: a singleton model, so that every pane's
// spawn goes through the same place (and its telemetry), on the UI thread.
#pragma once

#include <expected>
#include <string>

#include "core/app_context.h"
#include "terminal/local_tty/pseudoconsole.h"
#include "terminal/local_tty/spawn_options.h"

namespace kivo::terminal::local_tty {

class PtySpawner {
 public:
  using Context = kivoui::core::ModelContext<PtySpawner>;

  // Adds the singleton; a second call keeps the first. The start-up sequence registers its
  // singletons in a fixed order, so this one is added when the first session spawns.
  static void register_singleton(kivoui::core::AppContext& app);

  // Spawns through the singleton (added on first use) and sets the pty to the size it was
  // created with once more, so the shell and the terminal agree before any output is read.
  static std::expected<Pty, std::string> spawn_for_terminal(const PtySpawnOptions& options,
                                                           kivoui::core::AppContext& app);

  // Records the spawn, then starts the shell with its child environment. The error is the
  // spawn failure's display text.
  std::expected<Pty, std::string> spawn(const PtySpawnOptions& options, Context& cx);

  // Spawns this spawner started, failed ones included.
  std::size_t spawn_count() const { return spawn_count_; }

 private:
  std::size_t spawn_count_ = 0;
};

}  // namespace kivo::terminal::local_tty
