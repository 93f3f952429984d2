/*
 * Ranks the available GPU adapters and keeps those that can present to a given surface.
 * `order_adapters` sorts by back end, then device type, then penalty, each stable sort overruling
 * the one before, and then probes every adapter against the surface. The penalties come from
 * `adapter_penalty`, which matches adapter names and compares driver versions parsed by `Version`.
 * `surface_configuration_for` supplies the probe and builds a configuration for whatever size it
 * is given. Apart from the two cached version thresholds and the logger, nothing is kept between
 * calls.
 */
#include "rendering/gpu/adapter_selection.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "fatal.h"
#include "log.h"

namespace kivoui::rendering::gpu {

namespace {

auto logger() { return kivo::log::get("kivoui::rendering::gpu::resources"); }

// The reference stays valid for the rest of the process, since both versions are function-local
// statics. Any text other than "572" selects the Mesa threshold, so a new threshold needs its own
// static and its own case here.
const Version& threshold(std::string_view text) {
  // Parsed once per process and shared; the two thresholds are fixed texts.
  static const Version mesa = [] {
    auto v = Version::parse("24.0.2");
    if (!v) kivo::fatal("should not fail to parse version");
    return *v;
  }();
  static const Version nvidia = [] {
    auto v = Version::parse("572");
    if (!v) kivo::fatal("should not fail to parse version");
    return *v;
  }();
  return text == "572" ? nvidia : mesa;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // `std::tolower` is undefined for negative values other than EOF, which a plain char above 127
  // can be; hence the cast to unsigned char.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// A lower rank sorts earlier. The preferred back end gets 0 and the others keep their fixed order:
// with Gl preferred the order starts Gl, Dx12, Vulkan.
int backend_rank(GpuBackend b, std::optional<GpuBackend> preferred) {
  if (preferred && *preferred == b) return 0;
  switch (b) {
    case GpuBackend::Dx12: return 1;
    case GpuBackend::Vulkan: return 2;
    case GpuBackend::Gl: return 3;
    case GpuBackend::Metal: return 4;
    case GpuBackend::BrowserWebGpu: return 5;
    case GpuBackend::Empty: return 6;
  }
  return 6;
}

// The power preference merely swaps discrete and integrated GPUs; the other types rank behind both
// either way.
int device_rank(GpuDeviceType t, GpuPowerPreference power) {
  switch (t) {
    case GpuDeviceType::DiscreteGpu: return power == GpuPowerPreference::HighPerformance ? 0 : 1;
    case GpuDeviceType::IntegratedGpu: return power == GpuPowerPreference::HighPerformance ? 1 : 0;
    case GpuDeviceType::Other: return 2;
    case GpuDeviceType::VirtualGpu: return 3;
    case GpuDeviceType::Cpu: return 4;
  }
  // Reached for a value outside the enumerators, which is ranked like `Other`.
  return 2;
}

// Stable sort computing each key once: sort (key, position) pairs, then permute.
template <typename Key>
void sort_by_key(std::vector<std::shared_ptr<Adapter>>& adapters, Key key) {
  // Keys are computed before sorting because the penalty key writes log messages: one call per
  // adapter avoids a repeat for every comparison.
  std::vector<std::pair<int, std::size_t>> keyed;
  keyed.reserve(adapters.size());
  for (std::size_t i = 0; i < adapters.size(); ++i) keyed.emplace_back(key(*adapters[i]), i);
  // Ties keep their input order: the position is the second part of the key.
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::shared_ptr<Adapter>> sorted;
  sorted.reserve(adapters.size());
  // Each position occurs once in the pairs, so no pointer is moved from twice.
  for (auto& [k, i] : keyed) sorted.push_back(std::move(adapters[i]));
  adapters = std::move(sorted);
}

// Makes the multi-line log entry for one adapter. An empty driver name reads "Unknown", and a
// missing configuration shows "None" as the texture format.
std::string describe(const Adapter& a, bool can_present, const std::optional<SurfaceConfig>& config,
                     const SurfaceCapabilities& caps) {
  std::string driver = a.info.driver.empty() ? "Unknown" : a.info.driver;
  if (!a.info.driver_info.empty()) driver += " (" + a.info.driver_info + ")";
  std::string alpha;
  for (auto m : caps.alpha_modes) alpha += (alpha.empty() ? "" : ", ") + std::string(name(m));
  return std::string(name(a.info.device_type)) + ": " + a.info.name + "\n\tBackend: " +
         std::string(name(a.info.backend)) + "\n\tDriver: " + driver +
         "\n\tCan present: " + (can_present ? "true" : "false") +
         "\n\tSupported texture format: " + (config ? std::string(name(config->format)) : "None") +
         "\n\tSupported alpha mode: [" + alpha + "]";
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text, std::size_t max_components) {
  Version v;
  if (text.empty()) return std::nullopt;
  while (v.components.size() < max_components) {
    auto dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // The whole part must be digits that fit 64 bits. "2-rc1", an empty part as in "24..2", and an
    // overflowing number each reject the entire text, not just that part.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    v.components.push_back(n);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return v;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const std::size_t n = std::max(a.components.size(), b.components.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Missing components count as 0, so 572 equals 572.0 and is less than 572.16.
    const std::uint64_t x = i < a.components.size() ? a.components[i] : 0;
    const std::uint64_t y = i < b.components.size() ? b.components[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

// Expects text such as "Mesa 23.2.1 (LLVM 15)": the first word must be the name and the second the
// version. Here 23 is below 24, so the result is true for the threshold 24.0.2.
bool mesa_older_than(std::string_view driver_info, std::string_view threshold_text) {
  std::vector<std::string_view> parts;
  // Splits at every single blank, so two blanks in a row yield an empty part between them.
  for (std::string_view rest = driver_info;;) {
    auto blank = rest.find(' ');
    parts.push_back(rest.substr(0, blank));
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  // Text in an unexpected format counts as not older, so the adapter keeps its rank. This differs
  // from an unreadable version further down, which counts as older.
  if (parts.size() < 2) {
    logger()->error("Encountered Mesa driver info \"{}\" with an unexpected format! (too few parts)", driver_info);
    return false;
  }
  std::string_view first = parts[0];
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.front()))) first.remove_prefix(1);
  while (!first.empty() && std::isspace(static_cast<unsigned char>(first.back()))) first.remove_suffix(1);
  if (first != "Mesa") {
    logger()->error("Encountered Mesa driver info \"{}\" with an unexpected format! (name != Mesa)", driver_info);
    return false;
  }
  // Three components are enough for the threshold; a suffix attached to one of them makes the
  // parse fail.
  auto version = Version::parse(parts[1], 3);
  if (!version) {
    logger()->error("Unable to parse Mesa version \"{}\"; de-prioritizing out of an abundance of caution.", parts[1]);
    return true;
  }
  return *version < threshold(threshold_text);
}

// Returns 0 for no objection and higher numbers for stronger ones. The first matching rule
// decides, so their order matters: penalties do not add up, and a penalised adapter is moved back
// in the order, not removed.
AdapterPenalty adapter_penalty(const GpuAdapterInfo& a, bool prime_flag) {
  // Comes first, so with the flag set every Vulkan adapter from another driver gets 2, even one
  // that a later rule would give 1.
  if (prime_flag && a.backend == GpuBackend::Vulkan && a.driver != "NVIDIA") {
    logger()->info("Deprioritizing non-NVIDIA Vulkan adapter (the PRIME performance profile is likely enabled)");
    return 2;
  }
  if (a.backend == GpuBackend::Vulkan && a.device_type == GpuDeviceType::IntegratedGpu &&
      (contains(a.name, "Intel(R) UHD Graphics 620") || contains(a.name, "Intel(R) HD Graphics 620"))) {
    logger()->warn("Deprioritizing Vulkan-backed Intel UHD 620 adapter");
    return 1;
  }
  if (a.backend == GpuBackend::Gl && a.device_type == GpuDeviceType::IntegratedGpu &&
      (contains(a.name, "Intel(R) HD Graphics 4600") || contains(a.name, "Intel(R) HD Graphics 4000"))) {
    logger()->warn("Deprioritizing GL-backed Intel HD 4*00 adapter");
    return 1;
  }
  // The version check runs last in the condition because it logs an error for text it cannot read;
  // the tests before it keep other drivers' texts away from it.
  if (a.backend == GpuBackend::Vulkan && a.driver == "llvmpipe" && mesa_older_than(a.driver_info, "24.0.2")) {
    logger()->warn("Deprioritizing Vulkan-backed llvmpipe adapter due to Mesa < 24.0.2 (unsupported)");
    return 2;
  }
  // Dx12 adapters are exempt whatever their version. For the rest, 572.16 compares above the
  // threshold and is penalised, while 571.96 is not. An unreadable version is logged and carries
  // no penalty from this rule.
  if (a.driver == "NVIDIA" && a.backend != GpuBackend::Dx12) {
    if (auto version = Version::parse(a.driver_info)) {
      if (*version >= threshold("572")) {
        logger()->warn(
            "Deprioritizing non DX12 Nvidia adapter due to version > 572 (unsupported). Newer NVIDIA drivers can "
            "crash if multiple windows are created if the `Vulkan / OpenGL Present MethodNVIDIA setting is set to "
            "`Auto` or `Prefer layered on DXGI Swapchain`.");
        return 1;
      }
    } else {
      logger()->error("Unable to parse Nvidia adapter version \"{}\" adapter_info.driver_info", a.driver_info);
    }
  }
  // Name and driver text are lowered first so that this match ignores case, unlike the name
  // matches above.
  const std::string lname = lower(a.name);
  if (a.backend == GpuBackend::Gl && a.device_type == GpuDeviceType::IntegratedGpu &&
      contains(lower(a.driver_info), "metal") && lname.size() >= 9 && lname.starts_with("parallels")) {
    logger()->warn("Deprioritizing integrated OpenGL Windows Parallels adapter.");
    return 1;
  }
  return 0;
}

std::optional<SurfaceConfig> surface_configuration_for(const Adapter& adapter, const Surface& surface, float width,
                                                       float height) {
  const SurfaceCapabilities caps = surface.capabilities(adapter);
  // No formats or no present modes means that the surface cannot be used with this adapter, and
  // the caller gets no configuration. The check also guards the `front` call below.
  if (caps.formats.empty() || caps.present_modes.empty()) return std::nullopt;
  SurfaceConfig config;
  config.usage = texture_usage::render_attachment;
  // Takes the first format that the surface reports, not a search for a particular one.
  config.format = remove_srgb_suffix(caps.formats.front());
  config.width = to_pixels(width);
  config.height = to_pixels(height);
  // Our automatic no-vsync mode: the layer resolves it to immediate, mailbox or FIFO.
  config.present_mode = PresentMode::AutoNoVsync;
  config.desired_maximum_frame_latency = 2;
  auto supports = [&](CompositeAlphaMode m) {
    return std::find(caps.alpha_modes.begin(), caps.alpha_modes.end(), m) != caps.alpha_modes.end();
  };
  // Picks the first supported mode in the order PostMultiplied, PreMultiplied, Inherit, with Auto
  // as the last resort. Dx12 skips the first choice, so a Dx12 surface that offers both multiplied
  // modes gets PreMultiplied.
  if (supports(CompositeAlphaMode::PostMultiplied) && adapter.info.backend != GpuBackend::Dx12)
    config.alpha_mode = CompositeAlphaMode::PostMultiplied;
  else if (supports(CompositeAlphaMode::PreMultiplied)) config.alpha_mode = CompositeAlphaMode::PreMultiplied;
  else if (supports(CompositeAlphaMode::Inherit)) config.alpha_mode = CompositeAlphaMode::Inherit;
  else config.alpha_mode = CompositeAlphaMode::Auto;
  return config;
}

OrderedAdapters order_adapters(std::vector<std::shared_ptr<Adapter>> adapters, Backends enabled,
                               std::optional<GpuBackend> preferred, GpuPowerPreference power, bool prime_flag,
                               const Surface& surface) {
  logger()->info("Enabled GPU back ends: {}", enabled.describe());
  logger()->info("Available adapters (in priority order):");
  // The least important key is sorted first, because each later stable sort keeps the earlier
  // order among its ties. With high performance asked for and no penalties, a discrete Vulkan
  // adapter precedes an integrated Dx12 one: device ranks 0 and 1 outweigh back-end ranks 2 and 1.
  // A penalty of 1 on the discrete adapter would reverse that.
  sort_by_key(adapters, [&](const Adapter& a) { return backend_rank(a.info.backend, preferred); });
  sort_by_key(adapters, [&](const Adapter& a) { return device_rank(a.info.device_type, power); });
  sort_by_key(adapters, [&](const Adapter& a) { return static_cast<int>(adapter_penalty(a.info, prime_flag)); });

  OrderedAdapters result;
  for (auto& adapter : adapters) {
    const SurfaceCapabilities caps = surface.capabilities(*adapter);
    const bool can_present = !caps.formats.empty();
    // The 4 x 4 size is just for this probe: the configuration is used for the log and the test
    // below and is not returned.
    auto config = can_present ? surface_configuration_for(*adapter, surface, 4, 4) : std::nullopt;
    // Adapters that cannot present are logged too, before the filter, so the log shows the full
    // ranking.
    logger()->info("{}", describe(*adapter, can_present, config, caps));
    // Both tests are needed: a surface may report formats but no present modes, which leaves the
    // configuration empty.
    if (can_present && config) {
      // The back end is recorded before the move, which leaves `adapter` null.
      result.backends.insert(adapter->info.backend);
      result.adapters.push_back(std::move(adapter));
    }
  }
  return result;
}

OrderedAdapters order_adapters(const Instance& instance, Backends enabled, std::optional<GpuBackend> preferred,
                               GpuPowerPreference power, bool prime_flag, const Surface& surface) {
  // Enumerates the adapters of the enabled back ends and leaves the ranking and filtering to the
  // overload above, which takes a ready list.
  return order_adapters(instance.enumerate_adapters(enabled), enabled, preferred, power, prime_flag, surface);
}

}  // namespace kivoui::rendering::gpu
