// Our thin GPU layer: one back end, OpenGL 4.3 core.
//
// It offers the few WebGPU-shaped objects the renderer needs (buffers, textures, samplers, texture
// bind groups, render pipelines with vertex-attribute bindings, one render pass at a time) and
// validation error scopes built on glGetError. OpenGL runs each call at once, so the layer's
// "futures" (device requests, scope results, surface configuration) are ready when they return,
// which is what the callers' blocking waits expect. A device and everything made from it belong
// to the thread that draws with it (the UI thread); `make_current` binds its context there.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rendering/gpu/errors.h"
#include "rendering/gpu/types.h"

namespace kivoui::rendering::gpu {

// A GL context that the device can make current; surfaces create them (see surface.h).
class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool make_current() = 0;
};

// Limits a device is requested with; texture dimensions come from the adapter.
struct DeviceLimits {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 268435456;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 255;
  std::uint32_t max_uniform_buffer_binding_size = 16384;
  std::uint32_t max_color_attachments = 4;
};

class Buffer {
 public:
  ~Buffer();
  std::uint32_t id() const { return id_; }
  std::uint64_t size() const { return size_; }

 private:
  friend class Device;
  std::uint32_t id_ = 0;
  std::uint64_t size_ = 0;
};

class Texture {
 public:
  ~Texture();
  std::uint32_t id() const { return id_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  friend class Device;
  std::uint32_t id_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
};

class Sampler {
 public:
  ~Sampler();
  std::uint32_t id() const { return id_; }

 private:
  friend class Device;
  std::uint32_t id_ = 0;
};

// Binding 0: the texture view; binding 1: the sampler.
struct TextureBindGroup {
  std::shared_ptr<Texture> texture;
  std::shared_ptr<Sampler> sampler;
};

struct VertexAttribute {
  enum class Kind : std::uint8_t { Float, Sint, Uint };
  std::uint32_t location = 0;
  Kind kind = Kind::Float;
  int components = 1;
  std::uint32_t offset = 0;
};

struct PipelineDescriptor {
  std::string label;
  std::string vertex_source;
  std::string fragment_source;
  std::uint32_t instance_stride = 0;
  std::vector<VertexAttribute> instance_attributes;
};

class RenderPipeline {
 public:
  ~RenderPipeline();
  const std::string& label() const { return label_; }

 private:
  friend class Device;
  friend class RenderPass;
  std::string label_;
  std::uint32_t program_ = 0;
  std::uint32_t vertex_array_ = 0;
  std::uint32_t instance_stride_ = 0;
};

// The render target of a pass: a framebuffer and its size.
struct SurfaceTexture {
  std::uint32_t framebuffer = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureFormat format = TextureFormat::Rgba8Unorm;
};

// Records by executing at once; state set on it lasts until `end`.
class RenderPass {
 public:
  RenderPass(const SurfaceTexture& target, std::array<float, 4> clear);
  void set_pipeline(const RenderPipeline& pipeline);
  void set_uniforms(const Buffer& uniforms);
  void set_quad(const Buffer& vertices, const Buffer& indices);
  void set_instance_buffer(const Buffer& instances);
  void set_texture(const TextureBindGroup& group);
  // Scissor in top-down framebuffer coordinates.
  void set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void draw_quads(std::uint32_t first_instance, std::uint32_t instance_count);
  void end();

 private:
  std::uint32_t target_height_;
  std::uint32_t quad_vertices_ = 0;
  std::uint32_t quad_indices_ = 0;
  std::uint32_t instance_stride_ = 0;
  std::uint32_t vertex_array_ = 0;
};

class Device {
 public:
  Device(std::shared_ptr<GlContext> context, DeviceLimits limits);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool make_current() const { return context_->make_current(); }
  const DeviceLimits& limits() const { return limits_; }

  void push_error_scope();
  // The first error captured since the matching push, or none.
  std::optional<GpuError> pop_error_scope();

  std::shared_ptr<Buffer> create_buffer(std::span<const std::uint8_t> contents, std::uint64_t size);
  void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  std::shared_ptr<Texture> create_texture(std::uint32_t width, std::uint32_t height);
  void write_texture(const Texture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                     std::uint32_t height, std::span<const std::uint8_t> rgba, std::uint32_t bytes_per_row);
  std::shared_ptr<Sampler> create_linear_clamp_sampler();
  std::shared_ptr<RenderPipeline> create_render_pipeline(const PipelineDescriptor& descriptor);

  void set_device_lost_callback(std::function<void(std::string_view reason, std::string_view message)> callback);
  void submit();
  // RGBA rows, top row first, of a framebuffer.
  std::vector<std::uint8_t> read_pixels(const SurfaceTexture& target) const;

 private:
  void capture_gl_errors();
  void record(GpuError error);

  std::shared_ptr<GlContext> context_;
  DeviceLimits limits_;
  std::vector<std::optional<GpuError>> scopes_;
  std::function<void(std::string_view, std::string_view)> device_lost_;
  bool lost_ = false;
};

}  // namespace kivoui::rendering::gpu
