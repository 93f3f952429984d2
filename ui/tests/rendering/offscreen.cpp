/*
 * Creates a renderer on an off-screen surface, draws scenes through the normal render path and
 * reads the presented pixels back for tests. The window and the renderer resources share one
 * surface, so what the renderer presents is what pixel() and the golden comparison read. Golden
 * images are binary PAM files: a text header followed by raw RGBA bytes.
 */
#include "rendering/offscreen.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kivoui::rendering::testing {

// Gives null when the renderer resources cannot be created, which callers turn into a skipped
// test. Pipelines are built from the resources, so those are stored in the window first.
std::unique_ptr<OffscreenWindow> OffscreenWindow::open(std::uint32_t width, std::uint32_t height) {
  auto window = std::make_unique<OffscreenWindow>();
  window->surface_ = std::make_shared<gpu::OffscreenSurface>();
  gpu::RendererResourcesInputs inputs;
  inputs.instance = gpu::shared_instance();
  inputs.surface = window->surface_;
  inputs.enabled_backends = gpu::Backends::all();
  inputs.width = static_cast<float>(width);
  inputs.height = static_cast<float>(height);
  auto resources = gpu::create_renderer_resources(std::move(inputs));
  if (!resources) return nullptr;
  window->resources_ = std::move(*resources);
  window->renderers_ = std::make_unique<gpu::Renderers>(
      gpu::create_pipelines(*window->resources_, gpu::initial_glyph_rendering_mode));
  window->width_ = width;
  window->height_ = height;
  return window;
}

// An error is reported as a test failure with its text, and the result lets the caller stop before
// it reads pixels.
bool OffscreenWindow::draw(const scene::Scene& scene, const GlyphRasterServices& services) {
  auto error = gpu::render(*renderers_, scene, *resources_, services, static_cast<float>(width_),
                           static_cast<float>(height_));
  if (error) ADD_FAILURE() << error->display();
  return !error;
}

Rgba OffscreenWindow::pixel(std::uint32_t x, std::uint32_t y) const {
  const auto& p = surface_->presented_pixels();
  // Rows are stored top to bottom without padding, 4 bytes per pixel: in a window 120 wide, (4, 2)
  // starts at byte (2 * 120 + 4) * 4 = 976. Both coordinates must lie inside the window, as they
  // are not checked.
  const std::size_t i = (std::size_t{y} * width_ + x) * 4;
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

::testing::AssertionResult matches_golden(const OffscreenWindow& window, const std::string& name, int tolerance) {
  // The build passes the source folder in, so a build folder anywhere finds the images.
  const auto path = std::filesystem::path(KIVO_RENDERING_GOLDEN_DIR) / (name + ".pam");
  const auto& pixels = window.pixels();
  // Only the exact value "1" rewrites the image; that run then succeeds without comparing
  // anything.
  if (const char* update = std::getenv("KIVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << window.width() << "\nHEIGHT " << window.height()
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << "missing golden image " << path;
  // The loop below also consumes the ENDHDR line without storing it, which leaves the stream at
  // the first pixel byte and is why the expected header omits that line.
  std::string line, header;
  while (std::getline(in, line) && line != "ENDHDR") header += line + "\n";
  std::vector<char> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ostringstream expected_header;
  expected_header << "P7\nWIDTH " << window.width() << "\nHEIGHT " << window.height()
                  << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n";
  // Equal sizes must be established before the loop, which indexes both buffers with one counter.
  if (header != expected_header.str() || golden.size() != pixels.size())
    return ::testing::AssertionFailure() << "golden image " << path << " has another size";
  std::size_t differing = 0;
  // The file's bytes are char, which may be signed; without the cast a 200 could read as -56. A
  // difference equal to the tolerance still passes, and one channel beyond it fails the image.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (std::abs(int(pixels[i]) - int(static_cast<std::uint8_t>(golden[i]))) > tolerance) ++differing;
  if (differing) return ::testing::AssertionFailure() << differing << " channel values differ from " << path;
  return ::testing::AssertionSuccess();
}

}  // namespace kivoui::rendering::testing
