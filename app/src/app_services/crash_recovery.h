// Crash recovery: a standby copy of the process that takes over, with a more conservative
// graphics set-up, when the process dies before one of its windows has drawn ten frames.
//
// The child is started in a session of its own without a parent-death signal, so it outlives the
// application's process-group kill; it waits on a pidfd of its parent. The Linux chain, one step
// per take-over: the X11 video driver instead of Wayland, then the dedicated GPU (DRI_PRIME), then
// Mesa's software OpenGL. A take-over records its step in the preferences, so the next fresh start
// applies it from the beginning. UI thread only, apart from `init` (main thread, before any window).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "lib/args.h"
#include "user_preferences/user_preferences.h"

namespace kivo::crash_recovery {

// The environment a mechanism sets: the three command-line names stand, in chain order, for the
// X11 driver ("disable-opengl"), the dedicated GPU ("force-vulkan") and software OpenGL
// ("force-dedicated-gpu").
struct GraphicsStep {
  RecoveryMechanism mechanism;
  const char* variable;
  const char* value;
};
const std::vector<GraphicsStep>& graphics_chain();

// The preference under which a take-over records its step for the next start.
inline constexpr const char* recorded_mechanism_key = "CrashRecoveryMechanism";

struct CrashRecoveryState {
  pid_t child = -1;
  std::map<kivoui::WindowId, std::uint64_t> consecutive_failures;
  std::map<kivoui::WindowId, std::uint64_t> successful_frames;
  bool child_running = false;
};

// In a child: waits for the parent to end, adopts its log and records the mechanism. Then, in
// every process: applies the recorded steps and starts a child with the next one, if any.
std::optional<CrashRecoveryState> init(const Args& args, kivo_core::user_preferences::UserPreferences& preferences);

// True while a child watches this process.
bool watch_flag();

// The singleton `kivo::crash_recovery::CrashRecovery`.
class CrashRecovery {
 public:
  explicit CrashRecovery(std::optional<CrashRecoveryState> state) : state_(std::move(state)) {}
  CrashRecovery(CrashRecovery&&) = default;
  // The third failure in a row of one window ends the process with status 1; the child takes over.
  void on_frame_render_failure(kivoui::WindowId window);
  // The tenth drawn frame of a window stops the child. True when it was stopped by this call.
  bool on_frame_rendered(kivoui::WindowId window);
  // At quit: the child is stopped first, so a normal end never wakes it.
  void terminate();
  bool has_child() const { return state_.has_value(); }

 private:
  void kill_child();
  std::optional<CrashRecoveryState> state_;
};

}  // namespace kivo::crash_recovery
