#include "rendering/gpu/instance.h"

#include <pthread.h>

#include <cstdlib>

#include "log.h"
#include "rendering/gpu/gl/device.h"
#include "rendering/gpu/gl/egl.h"
#include "rendering/gpu/pipelines.h"

namespace kivoui::rendering::gpu {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return std::string(t);
}

struct Slot {
  std::mutex mutex;
  std::shared_ptr<Instance> instance;
};

Slot& slot() {
  static Slot s;  // initialised once, race-free; never destroyed before exit
  return s;
}

}  // namespace

Backends parse_backends(std::string_view list) {
  Backends set;
  while (true) {
    auto comma = list.find(',');
    const std::string item = lower(trim(list.substr(0, comma)));
    if (item == "vulkan") set.insert(GpuBackend::Vulkan);
    else if (item == "metal") set.insert(GpuBackend::Metal);
    else if (item == "dx12" || item == "d3d12") set.insert(GpuBackend::Dx12);
    else if (item == "gl" || item == "opengl" || item == "gles") set.insert(GpuBackend::Gl);
    else if (item == "webgpu" || item == "browser_webgpu") set.insert(GpuBackend::BrowserWebGpu);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return set;
}

Backends enabled_backends() {
  const char* value = std::getenv(backend_selection_variable);
  return value ? parse_backends(value) : Backends::all();
}

bool use_direct_composition() {
  const char* value = std::getenv("KIVO_USE_DIRECT_COMPOSITION");
  if (!value) return true;
  const std::string v = lower(value);
  return !(v == "false" || v == "0");
}

Instance::Instance(InstanceOptions options) : options_(options) {}

std::vector<std::shared_ptr<Adapter>> Instance::enumerate_adapters(Backends requested) const {
  Backends wanted{static_cast<std::uint8_t>(requested.bits & options_.backends.bits)};
  if (wanted.empty()) return {};
  if (!wanted.contains(GpuBackend::Gl)) {
    kivo::log::get("kivoui::rendering::gpu")
        ->info("Back ends {} are not available in this build; using Gl instead", wanted.describe());
  }
  probe();
  if (!gl_adapter_) return {};
  return {std::make_shared<Adapter>(*gl_adapter_)};
}

void Instance::probe() const {
  std::call_once(probed_, [this] {
    if (auto display = EglDisplay::open()) gl_adapter_ = display->describe_adapter();
  });
}

void Instance::probe_in_background() const {
  std::lock_guard lock(background_lock_);
  if (background_.valid()) return;
  background_ = std::async(std::launch::async, [this] {
    pthread_setname_np(pthread_self(), "gpu-probe");
    probe();
    // The first window makes its context meanwhile, then compiles these same programs.
    if (gl_adapter_ && gl_adapter_->egl) {
      if (auto context = gl_adapter_->egl->create_context(); context && context->make_current()) {
        Device device(context, DeviceLimits{});
        compile_pipelines_ahead(device);
      }
    }
  });
}

void Instance::wait_for_background() const {
  std::lock_guard lock(background_lock_);
  if (background_.valid()) background_.wait();
}

void probe_adapters_ahead() {
  // No back end asked for: no window will ask the driver either.
  if (enabled_backends().empty()) return;
  shared_instance()->probe_in_background();
}

std::shared_ptr<Instance> shared_instance() {
  const bool direct_composition = use_direct_composition();
  Slot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.instance) s.instance = std::make_shared<Instance>(InstanceOptions{enabled_backends(), direct_composition});
  return s.instance;
}

void wait_for_background_probe() {
  std::shared_ptr<Instance> instance;
  {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    instance = s.instance;
  }
  if (instance) instance->wait_for_background();
}

void release_shared_instance() {
  Slot& s = slot();
  std::shared_ptr<Instance> dropped;
  {
    std::lock_guard lock(s.mutex);
    dropped = std::move(s.instance);
  }
}

}  // namespace kivoui::rendering::gpu
