// The workspace's named commands that run on the application rather than in a view, whichever
// window is active: the alternate-screen reporting switches, saving the windows, reopening the
// last closed tab.
//
// Saving is coalesced: however many changes ask for it, the file is written at most twice a
// second, the first request at once and a burst's last state once its half second is up. A quit
// or a window's close writes at once (`save_app_state_now`), so nothing is lost to a pending write.
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/app_context.h"

namespace kivo::workspace {

// The shortest time between two writes of the saved windows.
inline constexpr auto app_state_save_interval = std::chrono::milliseconds(500);

class AppStateSaver {
 public:
  static void register_singleton(kivoui::core::AppContext& app);

  // Writes now when the last write is half a second old, otherwise once it is.
  static void request_save(kivoui::core::AppContext& app);
  // Writes now, dropping any pending write. `last`: the app is quitting, and the windows that
  // close after this write must not save the fewer that remain over it.
  static void save_now(kivoui::core::AppContext& app, bool last = false);

  std::uint64_t writes() const { return writes_; }
  bool pending() const { return pending_; }

 private:
  static void write(kivoui::core::AppContext& app);

  std::optional<kivoui::Instant> last_write_;
  bool pending_ = false;
  bool stopped_ = false;
  kivoui::core::TimerHandle timer_;
  std::uint64_t writes_ = 0;
};

// Debugging aids (a simulated offline network) exist only in builds of our own: the Dev and
// Local channels.
bool debug_actions_available();

// Registers the commands; once, at start-up, before any window opens.
void register_global_actions(kivoui::core::AppContext& app);

// Every window's state written now (a window about to close); with `last`, the final write of a quit.
void save_app_state_now(kivoui::core::AppContext& app, bool last = false);

}  // namespace kivo::workspace
