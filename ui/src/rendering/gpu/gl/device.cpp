/*
 * Wraps OpenGL objects and calls in a device, its resources and a render pass, and turns OpenGL's
 * error flags into error values. Creation calls return an object even when OpenGL refuses the
 * request; the failure shows up in the error scope around the call, so callers push a scope,
 * create, then pop. A pass runs its calls immediately on the current context: the quad is set
 * first, then the pipeline, then the instance buffer, and then quads are drawn. Everything here
 * needs the device's context to be current on the calling thread.
 */
#include "rendering/gpu/gl/device.h"

#include <algorithm>

#include <fmt/format.h>

#include "rendering/gpu/gl/gl.h"

namespace kivoui::rendering::gpu {

// Deletes the name in whichever context is current, so that must be the one the buffer was made
// in; the same holds for the destructors below.
Buffer::~Buffer() {
  if (id_) glDeleteBuffers(1, &id_);
}
Texture::~Texture() {
  if (id_) glDeleteTextures(1, &id_);
}
Sampler::~Sampler() {
  if (id_) glDeleteSamplers(1, &id_);
}
RenderPipeline::~RenderPipeline() {
  if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
  if (program_) glDeleteProgram(program_);
}

Device::Device(std::shared_ptr<GlContext> context, DeviceLimits limits)
    : context_(std::move(context)), limits_(limits) {}

Device::~Device() = default;

// Stores an error in the innermost scope only, and only if that scope is still empty, so the first
// error wins: after an out-of-memory and then a validation error, the scope holds the
// out-of-memory one. The callback runs at most once per device, synchronously, and before the
// error is moved from; a lost-device error is still stored in the scope as well.
void Device::record(GpuError error) {
  if (error.device_lost && !lost_) {
    lost_ = true;
    if (device_lost_) device_lost_("Unknown", error.description);
  }
  // An error outside every scope goes to the uncaptured handler, which for us is dropping it.
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    if (!*it) *it = std::move(error);
    return;
  }
}

// OpenGL keeps error flags until they are read, so the loop drains them until none is left.
// Unlisted codes become validation errors with a four-digit hex code, for example 1281 as
// "0x0501".
void Device::capture_gl_errors() {
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
    switch (e) {
      case GL_OUT_OF_MEMORY: record(GpuError::out_of_memory()); break;
      case GL_CONTEXT_LOST: record(GpuError::internal("GL context lost", true)); break;
      default: record(GpuError::validation(fmt::format("OpenGL error {:#06x}", e))); break;
    }
  }
  if (glGetGraphicsResetStatus() != GL_NO_ERROR) record(GpuError::internal("GL context was reset", true));
}

void Device::push_error_scope() {
  // Flags raised before the push belong to the enclosing scope, so they are collected before the
  // new one exists.
  capture_gl_errors();
  scopes_.emplace_back();
}

std::optional<GpuError> Device::pop_error_scope() {
  // Collects flags raised since the last check while the scope is still open; popping first would
  // hand them to the enclosing scope. Without an open scope the result is the same as for no
  // error.
  capture_gl_errors();
  if (scopes_.empty()) return std::nullopt;
  auto result = std::move(scopes_.back());
  scopes_.pop_back();
  return result;
}

std::shared_ptr<Buffer> Device::create_buffer(std::span<const std::uint8_t> contents, std::uint64_t size) {
  auto buffer = std::shared_ptr<Buffer>(new Buffer());
  glGenBuffers(1, &buffer->id_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer->id_);
  std::vector<std::uint8_t> padded;
  const void* data = nullptr;
  // glBufferData reads size bytes from the pointer, so shorter contents are padded with zeros: 10
  // bytes for a size of 16 get 6 zeros. The contents must not be longer than size. With empty
  // contents the pointer stays null and the storage starts undefined.
  if (!contents.empty()) {
    padded.assign(size, 0);
    std::copy(contents.begin(), contents.end(), padded.begin());
    data = padded.data();
  }
  // Over the limit no storage is allocated, yet the buffer is still returned; only the error scope
  // tells the caller.
  if (size > limits_.max_buffer_size) record(GpuError::validation("Buffer size exceeds the device limit"));
  else glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  buffer->size_ = size;
  return buffer;
}

void Device::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer.id());
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()), bytes.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

std::shared_ptr<Texture> Device::create_texture(std::uint32_t width, std::uint32_t height) {
  auto texture = std::shared_ptr<Texture>(new Texture());
  glGenTextures(1, &texture->id_);
  glBindTexture(GL_TEXTURE_2D, texture->id_);
  // Immutable storage with a single level: the size cannot change later, so a larger texture means
  // a new object. RGBA8 is a linear format, so sampling applies no sRGB conversion.
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glBindTexture(GL_TEXTURE_2D, 0);
  texture->width_ = width;
  texture->height_ = height;
  return texture;
}

void Device::write_texture(const Texture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                           std::uint32_t height, std::span<const std::uint8_t> rgba, std::uint32_t bytes_per_row) {
  if (width == 0 || height == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The row length is counted in pixels, so 1024 bytes per row become 256. This lets a narrow
  // region be uploaded from wider rows; it is reset to 0 below, which means tightly packed, so
  // other uploads are not affected.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row / 4));
  glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

std::shared_ptr<Sampler> Device::create_linear_clamp_sampler() {
  auto sampler = std::shared_ptr<Sampler>(new Sampler());
  glGenSamplers(1, &sampler->id_);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    glSamplerParameteri(sampler->id_, wrap, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler->id_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // One mip level, so "linear, mipmap nearest" samples the base level linearly.
  glSamplerParameteri(sampler->id_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameterf(sampler->id_, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(sampler->id_, GL_TEXTURE_MAX_LOD, 32.0f);
  return sampler;
}

namespace {

// Returns the shader even when it fails to compile and appends the reason to the log. Linking then
// fails too, so the caller reports both stages in one error.
GLuint compile(GLenum stage, const std::string& source, std::string& log) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    log += buffer;
  }
  return shader;
}

}  // namespace

std::shared_ptr<RenderPipeline> Device::create_render_pipeline(const PipelineDescriptor& d) {
  auto pipeline = std::shared_ptr<RenderPipeline>(new RenderPipeline());
  pipeline->label_ = d.label;
  pipeline->instance_stride_ = d.instance_stride;
  std::string log;
  GLuint vs = compile(GL_VERTEX_SHADER, d.vertex_source, log);
  GLuint fs = compile(GL_FRAGMENT_SHADER, d.fragment_source, log);
  pipeline->program_ = glCreateProgram();
  glAttachShader(pipeline->program_, vs);
  glAttachShader(pipeline->program_, fs);
  glLinkProgram(pipeline->program_);
  // An attached shader is only marked for deletion here; it goes away together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(pipeline->program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    char buffer[2048] = {};
    glGetProgramInfoLog(pipeline->program_, sizeof buffer, nullptr, buffer);
    log += buffer;
    record(GpuError::validation("Render pipeline \"" + d.label + "\" is invalid: " + log));
  }

  // Slot 0: the unit quad, per vertex; slot 1: the instance records, per instance.
  glGenVertexArrays(1, &pipeline->vertex_array_);
  glBindVertexArray(pipeline->vertex_array_);
  glEnableVertexAttribArray(0);
  glVertexAttribFormat(0, 2, GL_FLOAT, GL_FALSE, 0);
  glVertexAttribBinding(0, 0);
  for (const auto& a : d.instance_attributes) {
    glEnableVertexAttribArray(a.location);
    switch (a.kind) {
      case VertexAttribute::Kind::Float: glVertexAttribFormat(a.location, a.components, GL_FLOAT, GL_FALSE, a.offset); break;
      case VertexAttribute::Kind::Sint: glVertexAttribIFormat(a.location, a.components, GL_INT, a.offset); break;
      case VertexAttribute::Kind::Uint: glVertexAttribIFormat(a.location, a.components, GL_UNSIGNED_INT, a.offset); break;
    }
    glVertexAttribBinding(a.location, 1);
  }
  // Slot 1 advances once per instance rather than once per vertex, so the vertices of a quad share
  // one record.
  glVertexBindingDivisor(1, 1);
  glBindVertexArray(0);
  return pipeline;
}

void Device::set_device_lost_callback(std::function<void(std::string_view, std::string_view)> callback) {
  device_lost_ = std::move(callback);
}

// Starts the queued work without waiting for it to finish.
void Device::submit() { glFlush(); }

std::vector<std::uint8_t> Device::read_pixels(const SurfaceTexture& target) const {
  std::vector<std::uint8_t> rows(std::size_t{target.width} * target.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height), GL_RGBA,
               GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL's row 0 is the bottom one; callers want the top row first.
  const std::size_t stride = std::size_t{target.width} * 4;
  // Swaps rows from both ends inward. With 5 rows, 0 and 4 then 1 and 3 change places, and row 2
  // stays.
  for (std::uint32_t y = 0; y < target.height / 2; ++y)
    std::swap_ranges(rows.begin() + y * stride, rows.begin() + (y + 1) * stride,
                     rows.begin() + (target.height - 1 - y) * stride);
  return rows;
}

RenderPass::RenderPass(const SurfaceTexture& target, std::array<float, 4> clear) : target_height_(target.height) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  // glClear respects the scissor box, so a box left from earlier drawing would leave part of the
  // target uncleared.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // Colours are expected with straight alpha and are multiplied by it here. Alpha itself uses a
  // factor of one, so coverage adds up correctly: 0.5 drawn over an opaque pixel gives 0.5 + 1 *
  // 0.5 = 1.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Vertex and index buffer bindings are part of the vertex array, so the quad is bound again for
// each pipeline. set_quad only remembers the ids and must come first; the stride of 8 bytes is two
// floats per corner.
void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  glUseProgram(pipeline.program_);
  vertex_array_ = pipeline.vertex_array_;
  glBindVertexArray(vertex_array_);
  instance_stride_ = pipeline.instance_stride_;
  if (quad_vertices_) glBindVertexBuffer(0, quad_vertices_, 0, 8);
  if (quad_indices_) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_indices_);
}

void RenderPass::set_uniforms(const Buffer& uniforms) { glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms.id()); }

void RenderPass::set_quad(const Buffer& vertices, const Buffer& indices) {
  quad_vertices_ = vertices.id();
  quad_indices_ = indices.id();
}

// Binds into the current vertex array with the stride of the current pipeline, so it must follow
// set_pipeline and be repeated after a pipeline change.
void RenderPass::set_instance_buffer(const Buffer& instances) {
  glBindVertexBuffer(1, instances.id(), 0, static_cast<GLsizei>(instance_stride_));
}

void RenderPass::set_texture(const TextureBindGroup& group) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, group.texture->id());
  glBindSampler(0, group.sampler->id());
}

void RenderPass::set_scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // OpenGL measures from the bottom edge. In a target 600 high, a box at y 10 with height 100
  // starts at 600 - 10 - 100 = 490.
  const auto flipped = static_cast<GLint>(target_height_) - static_cast<GLint>(y) - static_cast<GLint>(height);
  glScissor(static_cast<GLint>(x), flipped, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

// The base instance shifts where slot 1 starts reading: first 10 with count 3 draws records 10, 11
// and 12 without rebinding the buffer.
void RenderPass::draw_quads(std::uint32_t first_instance, std::uint32_t instance_count) {
  glDrawElementsInstancedBaseInstance(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr,
                                      static_cast<GLsizei>(instance_count), first_instance);
}

void RenderPass::end() {
  // With the vertex array unbound, later index buffer bindings cannot change the pipeline's own
  // state.
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

}  // namespace kivoui::rendering::gpu
