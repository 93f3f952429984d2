// The platform layer's record of one window, and the `PlatformWindow` the framework sees of it.
//
// A window is pending from `open_window` until the event loop creates its SDL window; created, it
// owns its renderer (dropped and rebuilt after failures) and the scene to draw next. Created
// windows start hidden ("cloaked") and are shown after their first frame has been presented, so
// no unpainted window reaches the screen. Framework coordinates are logical pixels; SDL's are
// physical ones on X11. UI thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fonts/cache.h"
#include "platform/window.h"
#include "rendering/gpu/errors.h"
#include "rendering/gpu/pipelines.h"
#include "rendering/gpu/resources.h"

namespace kivoui::windowing::native {

enum class WindowStyle : std::uint8_t { Normal, NotStealFocus, Pin, Cascade };
enum class WindowLevel : std::uint8_t { AlwaysOnBottom, Normal, AlwaysOnTop };
enum class ResizeDirection : std::uint8_t { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West, None };

WindowLevel level_for_style(std::uint8_t style);
// The resize edge under a pointer at `p` in a window of logical size `size`: 4 logical pixels wide.
ResizeDirection resize_direction_at(Vec2 p, Vec2 size);

class NativeWindow final : public platform::PlatformWindow {
 public:
  NativeWindow(WindowId id, platform::WindowCallbacks callbacks);
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // ---- PlatformWindow ----
  Vec2 size() const override;
  Vec2 origin() const override;
  float scale_factor() const override { return pending() ? 1.0f : scale_; }
  std::array<std::uint8_t, 2> rendering_parameters() const override { return {0, 0}; }
  // Stores the scene to draw next and asks for a repaint.
  void draw(std::shared_ptr<const scene::Scene> scene) override;
  // Asks for a repaint with a scene built at that time.
  void request_frame() override;
  platform::FullscreenState fullscreen_state() const override;

  // ---- Creation ----
  // The size the window will open with, answered by size() until it exists: the first terminal
  // starts its shell while the window is still being made, and should start at the real size.
  void plan(const platform::WindowOptions& options, bool windows_are_tiled, float scale);
  // Creates the SDL window (hidden) and its renderer; answers the SDL window id.
  std::expected<std::uint32_t, std::string> create(const platform::WindowOptions& options, bool windows_are_tiled,
                                                   bool renderer_flag, float scale);
  bool pending() const { return window_ == nullptr; }
  WindowId id() const { return id_; }
  std::uint32_t native_id() const;
  SDL_Window* sdl_window() const { return window_; }
  const platform::WindowCallbacks& callbacks() const { return callbacks_; }

  // ---- Operations of the event loop and the registry ----
  void show();
  void hide();
  bool is_visible() const;
  bool has_keyboard_focus() const;
  bool is_decorated() const;
  bool is_maximized() const;
  void minimize();
  void toggle_maximized();
  void toggle_fullscreen();
  void set_title(const std::string& title);
  void set_bounds(const Rect& logical);
  void request_inner_size(Vec2 logical);
  void set_cursor_shape(CursorShape shape);
  void set_ime_cursor_area(const Rect& logical);
  void request_attention(bool on);
  void update_resize_cursor(Vec2 p);
  // Starts the window manager's resize from the edge the press at `press` (logical) was on, or
  // its move; true once the manager holds the press, false when nothing started (no edge, the
  // button up already), an error where the desktop offers neither.
  std::expected<bool, std::string> begin_resize_drag(Vec2 press);
  std::expected<bool, std::string> drag_window(Vec2 press);
  // The desktop's scale changed; answers whether this window's scale did.
  bool set_scale_factor(float scale);
  void mark_surface_dirty() { surface_dirty_ = true; }
  ResizeDirection resize_direction() const { return resize_direction_; }
  bool on_resize_edge() const { return resize_direction_ != ResizeDirection::None; }
  bool cloaked() const { return cloaked_; }

  // ---- Rendering ----
  // The event loop repaints every window that asked, before it waits for the next event.
  void request_redraw();
  bool take_redraw_request() { return std::exchange(redraw_requested_, false); }
  bool take_frame_request() { return std::exchange(frame_requested_, false); }
  bool has_scene() const { return scene_ != nullptr; }
  // Draws the stored scene (or `scene` when none is stored), showing the window after its first frame.
  std::optional<rendering::gpu::RenderError> render(std::shared_ptr<const scene::Scene> scene, fonts::Cache& fonts);
  void drop_renderer();
  void recreate_renderer(bool renderer_flag);
  bool has_renderer() const { return renderer_ != nullptr; }
  std::optional<std::uint32_t> max_texture_dimension() const;

 private:
  struct Placement {
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    Vec2 size;
  };
  // Where and how large the window opens: the asked bounds where they apply, else the default
  // size fitted to the display.
  static Placement placement(const platform::WindowOptions& options, bool windows_are_tiled, float scale);

  struct Renderer {
    std::unique_ptr<rendering::gpu::RendererResources> resources;
    std::unique_ptr<rendering::gpu::Renderers> renderers;
    bool first_frame_drawn = false;
  };
  std::expected<std::unique_ptr<Renderer>, std::string> create_renderer(bool renderer_flag) const;
  Vec2 physical_size() const;
  void release_renderer();
  // The window's current cursor; SDL cursors are freed with their window, before SDL ends.
  void show_cursor(SDL_SystemCursor id);

  WindowId id_;
  platform::WindowCallbacks callbacks_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  std::function<void(const platform::RendererInfo&)> renderer_info_callback_;
  platform::GpuPowerPreference power_preference_ = platform::GpuPowerPreference::LowPower;
  std::optional<rendering::gpu::GpuBackend> backend_;
  Vec2 surface_size_;
  Vec2 planned_size_;
  float scale_ = 1.0f;
  bool cloaked_ = true;
  bool surface_dirty_ = false;
  bool steal_focus_ = true;
  // A title asked for before the window was made; it replaces the options' title.
  std::optional<std::string> title_;
  WindowLevel level_ = WindowLevel::Normal;
  ResizeDirection resize_direction_ = ResizeDirection::None;
  SDL_Cursor* cursor_ = nullptr;
  SDL_SystemCursor cursor_id_ = SDL_SYSTEM_CURSOR_ARROW;
  std::shared_ptr<const scene::Scene> scene_;
  bool redraw_requested_ = false;
  bool frame_requested_ = false;
};

}  // namespace kivoui::windowing::native
