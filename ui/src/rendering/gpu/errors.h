// The error values of the GPU side with their fixed display texts.
//
// Each type offers `display()` (logs and error chains) and `debug()` (the variant name, with the
// fields for data-carrying variants).
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "rendering/gpu/types.h"

namespace kivoui::rendering::gpu {

// An error captured from the GPU layer by an error scope or returned by an operation.
struct GpuError {
  enum class Kind : std::uint8_t { OutOfMemory, Validation, Internal };
  Kind kind = Kind::Validation;
  std::string description;
  // Set when the layer's source chain contains its device-lost error.
  bool device_lost = false;

  static GpuError out_of_memory() { return {Kind::OutOfMemory, {}, false}; }
  static GpuError validation(std::string d) { return {Kind::Validation, std::move(d), false}; }
  static GpuError internal(std::string d, bool lost = false) { return {Kind::Internal, std::move(d), lost}; }
  std::string display() const;
  std::string debug() const;
};

enum class SurfaceAcquireError : std::uint8_t { Timeout, Outdated, Lost, OutOfMemory, Other };
std::string display(SurfaceAcquireError e);

struct FrameAcquireError {
  std::variant<GpuError, SurfaceAcquireError> inner;
  bool is_surface() const { return std::holds_alternative<SurfaceAcquireError>(inner); }
  std::string display() const;
};

struct ConfigureSurfaceError {
  GpuError error;
  SurfaceConfig configuration;
  std::string display() const;
};

struct RenderError {
  struct DeviceLost {};
  std::variant<DeviceLost, FrameAcquireError, ConfigureSurfaceError, GpuError> value;

  // Whether the window should rebuild its renderer: everything except a frame the surface itself
  // did not supply, which is only skipped.
  bool calls_for_rebuild() const;
  std::string display() const;
};

// Captured errors become DeviceLost when the chain names a lost device, else Gpu.
RenderError classify(GpuError error);

enum class AtlasError : std::uint8_t { Full, ItemTooLarge };
std::string display(AtlasError e);
std::string debug(AtlasError e);

struct NotOnMainThread {
  static constexpr const char* debug() { return "NotOnMainThread"; }
  static constexpr const char* display() { return "constructed off of the main thread"; }
};

}  // namespace kivoui::rendering::gpu
