// The process-wide GPU instance that every window draws through.
//
// `shared_instance` creates it on first use and hands out references; `release_shared_instance`
// empties the slot so that a renderer rebuilt after a failure enumerates adapters on a fresh
// instance while older windows keep theirs. Both are safe from any thread.
#pragma once

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rendering/gpu/surface.h"
#include "rendering/gpu/types.h"

namespace kivoui::rendering::gpu {

// Names the back ends to enable, comma-separated ("vulkan", "dx12", "metal", "gl", "webgpu");
// crash recovery sets it for the next start.
inline constexpr const char* backend_selection_variable = "KIVO_GPU_BACKEND";

// The back ends the selection variable names (unknown names ignored), else all five.
Backends enabled_backends();
Backends parse_backends(std::string_view list);
// DirectComposition stays on unless the variable's lower-cased value is "false" or "0".
bool use_direct_composition();

struct InstanceOptions {
  Backends backends;
  bool direct_composition = true;
};

class Instance {
 public:
  explicit Instance(InstanceOptions options);
  const InstanceOptions& options() const { return options_; }
  // Adapters of the requested back ends that this instance also has, in enumeration order. Our
  // layer has OpenGL only: a set naming other back ends is served by OpenGL, with a log record.
  std::vector<std::shared_ptr<Adapter>> enumerate_adapters(Backends requested) const;
  // Starts the adapter probe (loading the driver, a context to ask it what it is) on a thread of
  // its own and returns at once; `enumerate_adapters` then waits for it, if it is still running,
  // and so does the instance's end.
  void probe_in_background() const;
  // Returns once the background probe, and what it compiles after, is done.
  void wait_for_background() const;

 private:
  void probe() const;

  InstanceOptions options_;
  mutable std::once_flag probed_;
  mutable std::optional<Adapter> gl_adapter_;
  mutable std::mutex background_lock_;
  mutable std::future<void> background_;  // last, so that it is waited for first
};

std::shared_ptr<Instance> shared_instance();
void release_shared_instance();
// Waits for the shared instance's background probe: the driver's code must not still run when
// the process exits and the libraries' static destructors run.
void wait_for_background_probe();
// Probes the shared instance's adapters in the background ahead of the first window, whose
// renderer would otherwise load and ask the driver on the UI thread.
void probe_adapters_ahead();

}  // namespace kivoui::rendering::gpu
