/*
 * Checks how graphics adapters are ranked and how a surface is then configured for one, without
 * touching real hardware. Hand-written adapter descriptions go through the penalty rules and the
 * ordering, while a fake surface answers which formats and modes each adapter offers. Further
 * tests cover parsing of backend names and versions, a switch read from the environment, the
 * shared instance and the wording of errors. The environment variable and the shared instance are
 * state of the whole process, so the tests that use them reset them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "rendering/gpu/adapter_selection.h"
#include "rendering/gpu/errors.h"

namespace kivoui::rendering::gpu {
namespace {

// The two fields after the name stay 0, so test adapters differ only in name, type, backend and
// driver texts.
GpuAdapterInfo adapter(std::string name, GpuDeviceType type, GpuBackend backend, std::string driver = "",
                       std::string driver_info = "") {
  return {std::move(name), 0, 0, type, std::move(driver), std::move(driver_info), backend};
}

// Each row pairs an adapter with its expected penalty, where 0 means no exception applies.
// Neighbouring rows change one detail to show where a rule stops: NVIDIA on Vulkan costs 1 at
// 572.16 but 0 at 571.96, and 572 costs nothing on Dx12. For llvmpipe, Mesa 23.2.1 costs 2 and
// 24.0.2 nothing; a version that cannot be read, as in "Mesa x.y", also costs 2, while a missing
// one costs nothing.
TEST(AdapterPenalty, DriverExceptions) {
  struct Case {
    GpuAdapterInfo info;
    // Passed as the second argument of adapter_penalty. It does not cost anything by itself: the
    // NVIDIA row with true still expects 0.
    bool prime;
    AdapterPenalty expected;
  };
  const Case cases[] = {
      {adapter("AMD", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan, "AMD"), true, 2},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan, "NVIDIA", "560"), true, 0},
      {adapter("Intel(R) UHD Graphics 620", GpuDeviceType::IntegratedGpu, GpuBackend::Vulkan), false, 1},
      {adapter("Intel(R) UHD Graphics 620", GpuDeviceType::IntegratedGpu, GpuBackend::Dx12), false, 0},
      {adapter("Intel(R) HD Graphics 4000", GpuDeviceType::IntegratedGpu, GpuBackend::Gl), false, 1},
      {adapter("llvmpipe", GpuDeviceType::Cpu, GpuBackend::Vulkan, "llvmpipe", "Mesa 24.0.2"), false, 0},
      {adapter("llvmpipe", GpuDeviceType::Cpu, GpuBackend::Vulkan, "llvmpipe", "Mesa 23.2.1 (LLVM 15)"), false, 2},
      {adapter("llvmpipe", GpuDeviceType::Cpu, GpuBackend::Vulkan, "llvmpipe", "Mesa"), false, 0},
      {adapter("llvmpipe", GpuDeviceType::Cpu, GpuBackend::Vulkan, "llvmpipe", "Mesa x.y"), false, 2},
      {adapter("llvmpipe", GpuDeviceType::Cpu, GpuBackend::Vulkan, "llvmpipe", "Other 1.0"), false, 0},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Gl, "NVIDIA", "572"), false, 1},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan, "NVIDIA", "572.16"), false, 1},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Dx12, "NVIDIA", "572"), false, 0},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan, "NVIDIA", "571.96"), false, 0},
      {adapter("RTX", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan, "NVIDIA", "no version"), false, 0},
      {adapter("Parallels Display Adapter", GpuDeviceType::IntegratedGpu, GpuBackend::Gl, "", "via METAL"), false, 1},
      {adapter("Parallels Display Adapter", GpuDeviceType::IntegratedGpu, GpuBackend::Dx12, "", "via METAL"), false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(adapter_penalty(c.info, c.prime), c.expected) << c.info.name << " " << c.info.driver_info;
}

TEST(Version, ComparesComponentsWithMissingAsZero) {
  // Dereferences the parse result unchecked, so it is only for well-formed text; the malformed
  // case below calls parse directly.
  auto v = [](const char* t) { return *Version::parse(t); };
  EXPECT_EQ(v("572"), v("572.0"));
  // The missing component counts as 0, and 0 is below 16.
  EXPECT_LT(v("572"), v("572.16"));
  EXPECT_EQ(v("24.0"), v("24.0.0"));
  // The second component decides, 1 against 0, so the 9 in third place is not reached.
  EXPECT_GT(v("24.1"), v("24.0.9"));
  // One component that is not a number rejects the whole text instead of giving version 1.
  EXPECT_FALSE(Version::parse("1.x"));
}

// A surface whose capabilities are given per adapter name.
class FakeSurface : public Surface {
 public:
  std::map<std::string, SurfaceCapabilities> caps;
  SurfaceCapabilities capabilities(const Adapter& a) const override {
    auto it = caps.find(a.info.name);
    // An adapter without an entry can still present, so the ordering tests need not fill in caps.
    // An entry that exists is used as it is, even when it is empty.
    return it == caps.end() ? SurfaceCapabilities{{TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo}, {}} : it->second;
  }
  std::shared_ptr<GlContext> create_context(const Adapter&) override { return nullptr; }
  std::optional<GpuError> configure(Device&, const SurfaceConfig&) override { return std::nullopt; }
  std::expected<SurfaceTexture, SurfaceAcquireError> current_texture(Device&) override {
    // Acquiring a texture fails every time; these tests query capabilities and do not draw.
    return std::unexpected(SurfaceAcquireError::Other);
  }
  void present(Device&, const SurfaceTexture&) override {}
};

// Joins name and backend, because one machine can list the same adapter name under several
// backends.
std::vector<std::string> names(const OrderedAdapters& ordered) {
  std::vector<std::string> out;
  for (const auto& a : ordered.adapters) out.push_back(a->info.name + "/" + std::string(name(a->info.backend)));
  return out;
}

// Fills in only the description, which is what the fake surface and the expected orders go by.
std::shared_ptr<Adapter> with_info(const GpuAdapterInfo& info) {
  auto a = std::make_shared<Adapter>();
  a->info = info;
  return a;
}

std::vector<std::shared_ptr<Adapter>> adapters(std::initializer_list<GpuAdapterInfo> infos) {
  std::vector<std::shared_ptr<Adapter>> out;
  for (const auto& i : infos) out.push_back(with_info(i));
  return out;
}

TEST(OrderAdapters, PowerPreferenceDeviceTypeAndExceptions) {
  FakeSurface surface;
  auto machine = adapters({adapter("Intel(R) UHD Graphics 620", GpuDeviceType::IntegratedGpu, GpuBackend::Vulkan),
                           adapter("Intel(R) UHD Graphics 620", GpuDeviceType::IntegratedGpu, GpuBackend::Dx12),
                           adapter("NVIDIA", GpuDeviceType::DiscreteGpu, GpuBackend::Dx12, "NVIDIA", "560"),
                           adapter("Software", GpuDeviceType::Cpu, GpuBackend::Dx12)});
  // A penalty weighs more than the device type: the Intel adapter on Vulkan, with penalty 1, comes
  // after even the software adapter, while the same chip on Dx12 has none and takes second place.
  auto high = order_adapters(machine, Backends::all(), std::nullopt, GpuPowerPreference::HighPerformance, false, surface);
  EXPECT_EQ(names(high), (std::vector<std::string>{"NVIDIA/Dx12", "Intel(R) UHD Graphics 620/Dx12", "Software/Dx12",
                                                   "Intel(R) UHD Graphics 620/Vulkan"}));
  auto low = order_adapters(machine, Backends::all(), std::nullopt, GpuPowerPreference::LowPower, false, surface);
  // Low power puts the integrated adapter ahead of the discrete one, but the penalised Vulkan
  // entry still comes last. The order between the two ends is left open.
  EXPECT_EQ(names(low).front(), "Intel(R) UHD Graphics 620/Dx12");
  EXPECT_EQ(names(low).back(), "Intel(R) UHD Graphics 620/Vulkan");
}

TEST(OrderAdapters, DeviceTypeOutranksPreferredBackendAndTiesKeepOrder) {
  FakeSurface surface;
  auto machine = adapters({adapter("iGPU", GpuDeviceType::IntegratedGpu, GpuBackend::Vulkan),
                           adapter("dGPU-dx", GpuDeviceType::DiscreteGpu, GpuBackend::Dx12),
                           adapter("dGPU-vk", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan),
                           adapter("twin-a", GpuDeviceType::VirtualGpu, GpuBackend::Gl),
                           adapter("twin-b", GpuDeviceType::VirtualGpu, GpuBackend::Gl)});
  // Vulkan is preferred, yet the discrete Dx12 adapter still precedes the integrated Vulkan one.
  // The preference only decides between the two discrete adapters, lifting dGPU-vk over dGPU-dx,
  // which was listed first. The twins tie on everything and keep their input order.
  auto ordered = order_adapters(machine, Backends::all(), GpuBackend::Vulkan, GpuPowerPreference::HighPerformance,
                                false, surface);
  EXPECT_EQ(names(ordered), (std::vector<std::string>{"dGPU-vk/Vulkan", "dGPU-dx/Dx12", "iGPU/Vulkan", "twin-a/Gl",
                                                      "twin-b/Gl"}));
}

TEST(OrderAdapters, AdaptersThatCannotPresentAreLeftOut) {
  FakeSurface surface;
  // An explicit empty entry, with no formats and no present modes, replaces the fallback that
  // would let this adapter through.
  surface.caps["blind"] = {};
  auto ordered = order_adapters(adapters({adapter("blind", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan)}),
                                Backends::all(), std::nullopt, GpuPowerPreference::HighPerformance, false, surface);
  EXPECT_TRUE(ordered.adapters.empty());
  EXPECT_TRUE(ordered.backends.empty());
}

TEST(SurfaceConfiguration, LinearFormatAlphaModeAndSize) {
  FakeSurface surface;
  surface.caps["dx"] = {{TextureFormat::Bgra8UnormSrgb}, {PresentMode::Fifo},
                        {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied, CompositeAlphaMode::PostMultiplied}};
  // Same capabilities under another name, so any difference between the two results comes from the
  // backend.
  surface.caps["vk"] = surface.caps["dx"];
  surface.caps["opaque"] = {{TextureFormat::Rgba8Unorm}, {PresentMode::Fifo}, {CompositeAlphaMode::Opaque}};
  // Copies the adapter, because the shared pointer returned by with_info is gone at the end of the
  // statement.
  const Adapter dx = *with_info(adapter("dx", GpuDeviceType::DiscreteGpu, GpuBackend::Dx12));
  const Adapter vk = *with_info(adapter("vk", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan));
  const Adapter opaque = *with_info(adapter("opaque", GpuDeviceType::DiscreteGpu, GpuBackend::Vulkan));
  auto config = surface_configuration_for(dx, surface, 1.5f, 300.7f);
  ASSERT_TRUE(config);
  // The surface lists only the sRGB format, and the configuration asks for its linear counterpart.
  EXPECT_EQ(config->format, TextureFormat::Bgra8Unorm);
  // Sizes are cut down, not rounded: 1.5 becomes 1 and 300.7 becomes 300.
  EXPECT_EQ(config->width, 1u);
  EXPECT_EQ(config->height, 300u);
  // With all three modes on offer, Dx12 takes premultiplied alpha and Vulkan postmultiplied; where
  // only Opaque is offered, the choice is left to Auto.
  EXPECT_EQ(config->alpha_mode, CompositeAlphaMode::PreMultiplied);
  EXPECT_EQ(surface_configuration_for(vk, surface, 4, 4)->alpha_mode, CompositeAlphaMode::PostMultiplied);
  EXPECT_EQ(surface_configuration_for(opaque, surface, 4, 4)->alpha_mode, CompositeAlphaMode::Auto);
  // Values that do not fit are clamped: negative and NaN to 0, too large to 2^32 - 1. A plain cast
  // of any of these to an unsigned 32-bit integer would be undefined behaviour.
  EXPECT_EQ(to_pixels(-3.0f), 0u);
  EXPECT_EQ(to_pixels(std::nanf("")), 0u);
  EXPECT_EQ(to_pixels(1e20f), 4294967295u);
}

TEST(BackendSelection, NamesAreParsedAndUnknownIgnored) {
  EXPECT_EQ(parse_backends("vulkan"), [] { Backends b; b.insert(GpuBackend::Vulkan); return b; }());
  EXPECT_TRUE(parse_backends("").empty());
  // An unknown name yields an empty set rather than an error.
  EXPECT_TRUE(parse_backends("nonsense").empty());
  // The space after the comma must not become part of the second name.
  Backends two = parse_backends("vulkan, dx12");
  EXPECT_TRUE(two.contains(GpuBackend::Vulkan) && two.contains(GpuBackend::Dx12) && !two.contains(GpuBackend::Gl));
}

TEST(BackendSelection, DirectCompositionSwitch) {
  for (const char* off : {"FALSE", "false", "0"}) {
    // The last argument replaces an existing value. The expected result changes between the loops,
    // so the variable has to be read on each call and not cached.
    setenv("KIVO_USE_DIRECT_COMPOSITION", off, 1);
    EXPECT_FALSE(use_direct_composition()) << off;
  }
  for (const char* on : {"no", "off", ""}) {
    // Words such as "no" and "off" are not recognised as off and leave the switch on.
    setenv("KIVO_USE_DIRECT_COMPOSITION", on, 1);
    EXPECT_TRUE(use_direct_composition()) << on;
  }
  // The variable belongs to the whole process and would otherwise reach later tests.
  unsetenv("KIVO_USE_DIRECT_COMPOSITION");
}

TEST(SharedInstance, SameUntilReleased) {
  // Starts from an empty slot, whatever ran earlier in the same process.
  release_shared_instance();
  release_shared_instance();  // an empty slot stays empty
  auto first = shared_instance();
  EXPECT_EQ(shared_instance(), first);
  // Empties the shared slot only: first is used again below and has to stay valid.
  release_shared_instance();
  auto second = shared_instance();
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->options().backends == Backends::all() || !first->options().backends.empty());
}

TEST(RenderErrorTexts, ComposeAsDisplayed) {
  EXPECT_EQ(RenderError{GpuError::out_of_memory()}.display(), "Out of Memory");
  // Three nested values give the three parts of the text below, outermost first.
  const RenderError timeout{FrameAcquireError{SurfaceAcquireError::Timeout}};
  EXPECT_EQ(timeout.display(),
            "Failed to acquire surface texture: Failed to get next surface texture: A timeout was encountered while "
            "trying to acquire the next frame");
  EXPECT_FALSE(timeout.calls_for_rebuild());
  // A timeout leaves the renderer in place, whereas a GPU error met while acquiring the frame
  // calls for a rebuild.
  EXPECT_TRUE((RenderError{FrameAcquireError{GpuError::validation("x")}}.calls_for_rebuild()));
  EXPECT_EQ(RenderError{RenderError::DeviceLost{}}.display(), "Device was lost");
  const RenderError configure{ConfigureSurfaceError{GpuError::validation("bad size"), SurfaceConfig{}}};
  // Only the beginning is compared, so the fields of the printed configuration are not fixed here.
  EXPECT_TRUE(configure.display().starts_with("Failed to configure surface: Failed to configure surface: bad size\n\n"
                                              "Desired configuration: SurfaceConfiguration {"));
  EXPECT_EQ(display(AtlasError::ItemTooLarge), "Unable to insert; item is too large to fit into atlas");
  EXPECT_EQ(debug(AtlasError::ItemTooLarge), "ItemTooLarge");
  // Called without an object; the result is a C string, so its characters are compared and not its
  // address.
  EXPECT_STREQ(NotOnMainThread::display(), "constructed off of the main thread");
  EXPECT_EQ(classify(GpuError::internal("gone", true)).value.index(), 0u);
}

}  // namespace
}  // namespace kivoui::rendering::gpu
