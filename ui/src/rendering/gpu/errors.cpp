/*
 * Turns the GPU side's error values into text and decides what a failed frame means for the
 * renderer. The texts nest: a wrapper puts its own prefix before the text of the error it holds,
 * so a message reads from the outer step down to the cause. A raw GpuError enters through
 * classify, and calls_for_rebuild then separates a frame to skip from a renderer to rebuild.
 */
#include "rendering/gpu/errors.h"

namespace kivoui::rendering::gpu {

std::string GpuError::display() const {
  return kind == Kind::OutOfMemory ? std::string("Out of Memory") : description;
}

std::string GpuError::debug() const {
  switch (kind) {
    case Kind::OutOfMemory: return "OutOfMemory";
    case Kind::Validation: return "Validation { description: \"" + description + "\" }";
    case Kind::Internal: return "Internal { description: \"" + description + "\" }";
  }
  return {};
}

std::string display(SurfaceAcquireError e) {
  switch (e) {
    case SurfaceAcquireError::Timeout: return "A timeout was encountered while trying to acquire the next frame";
    case SurfaceAcquireError::Outdated:
      return "The underlying surface has changed, and therefore the swap chain must be updated";
    case SurfaceAcquireError::Lost: return "The swap chain has been lost and needs to be recreated";
    case SurfaceAcquireError::OutOfMemory: return "There is no more memory left to allocate a new frame";
    case SurfaceAcquireError::Other:
      return "Acquiring a texture failed with a generic error. Check error callbacks for more information";
  }
  return {};
}

std::string FrameAcquireError::display() const {
  std::string inner_text = std::visit(
      [](const auto& e) -> std::string {
        // The free function needs its gpu:: qualifier because the member of the same name hides it
        // here.
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, GpuError>) return e.display();
        else return gpu::display(e);
      },
      inner);
  return "Failed to get next surface texture: " + inner_text;
}

std::string ConfigureSurfaceError::display() const {
  return "Failed to configure surface: " + error.display() + "\n\nDesired configuration: " +
         configuration.debug_string();
}

// False only for a frame error that holds a SurfaceAcquireError, such as Timeout; one that holds a
// GpuError still gives true.
bool RenderError::calls_for_rebuild() const {
  const auto* acquire = std::get_if<FrameAcquireError>(&value);
  return !(acquire && acquire->is_surface());
}

std::string RenderError::display() const {
  // The case numbers are positions in the variant, so reordering its alternatives would pair texts
  // with the wrong errors.
  switch (value.index()) {
    case 0: return "Device was lost";
    case 1: return "Failed to acquire surface texture: " + std::get<1>(value).display();
    case 2: return "Failed to configure surface: " + std::get<2>(value).display();
    default: return std::get<3>(value).display();
  }
}

// The lost flag wins over the kind, and the description is dropped with it.
RenderError classify(GpuError error) {
  if (error.device_lost) return RenderError{RenderError::DeviceLost{}};
  return RenderError{std::move(error)};
}

std::string display(AtlasError e) {
  return e == AtlasError::Full ? "Unable to insert; atlas is full"
                               : "Unable to insert; item is too large to fit into atlas";
}

std::string debug(AtlasError e) { return e == AtlasError::Full ? "Full" : "ItemTooLarge"; }

}  // namespace kivoui::rendering::gpu
