/*
 * Runs one SDL window and its GPU renderer. `plan` settles a size before the window exists,
 * `create` makes the window hidden together with its renderer, and the first successful `render`
 * reveals it. Callers give logical units, which `scale_` converts to SDL's pixels and back. `draw`
 * and `request_frame` only mark that a redraw is wanted; `render` does the drawing and keeps the
 * last scene for repaints. The renderer can be dropped and rebuilt while the window lives on, but
 * has to be released before the window is destroyed.
 */
#include "windowing/native/native_window.h"

#include <cmath>
#include <functional>

#include "log.h"
#include "rendering/gpu/instance.h"
#include "rendering/gpu/renderer.h"
#include "rendering/raster_services.h"
#include "windowing/native/sdl_surface.h"
#include "windowing/native/window_geometry.h"
#include "windowing/native/x11_desktop.h"

namespace kivoui::windowing::native {

namespace gpu = rendering::gpu;

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::window"); }

gpu::GpuBackend to_gpu(platform::BackendPreference backend) {
  switch (backend) {
    case platform::BackendPreference::Empty: return gpu::GpuBackend::Empty;
    case platform::BackendPreference::Dx12: return gpu::GpuBackend::Dx12;
    case platform::BackendPreference::Vulkan: return gpu::GpuBackend::Vulkan;
    case platform::BackendPreference::Gl: return gpu::GpuBackend::Gl;
    case platform::BackendPreference::Metal: return gpu::GpuBackend::Metal;
    case platform::BackendPreference::BrowserWebGpu: return gpu::GpuBackend::BrowserWebGpu;
  }
  // Reached only by a value outside the enumeration.
  return gpu::GpuBackend::Gl;
}

SDL_SystemCursor cursor_for(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case CursorShape::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    // SDL's system cursors include no open or closed grabbing hand, so both use the four-way
    // arrow.
    case CursorShape::OpenHand:
    case CursorShape::ClosedHand: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorShape::ResizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::ResizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

SDL_SystemCursor cursor_for(ResizeDirection direction) {
  // Opposite edges and corners share a double-headed cursor.
  switch (direction) {
    case ResizeDirection::East:
    case ResizeDirection::West: return SDL_SYSTEM_CURSOR_SIZEWE;
    case ResizeDirection::North:
    case ResizeDirection::South: return SDL_SYSTEM_CURSOR_SIZENS;
    case ResizeDirection::NorthEast:
    case ResizeDirection::SouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
    case ResizeDirection::NorthWest:
    case ResizeDirection::SouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case ResizeDirection::None: return SDL_SYSTEM_CURSOR_ARROW;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

// The window manager's edge codes (_NET_WM_MOVERESIZE) in the order of `ResizeDirection`.
constexpr int move_resize_edge[] = {3, 1, 2, 0, 5, 4, 6, 7};
// The same message's code for moving the whole window instead of an edge.
constexpr int move_resize_move = 8;

}  // namespace

// Only two styles change the stacking level; a style byte that matches no enumerator falls through
// to Normal.
WindowLevel level_for_style(std::uint8_t style) {
  switch (static_cast<WindowStyle>(style)) {
    case WindowStyle::NotStealFocus: return WindowLevel::AlwaysOnBottom;
    case WindowStyle::Pin: return WindowLevel::AlwaysOnTop;
    case WindowStyle::Normal:
    case WindowStyle::Cascade: break;
  }
  return WindowLevel::Normal;
}

// The outer 4 units on each side count as a resize edge. In a window of 800 by 600, (2, 300) is
// column 0, row 1, so West, and (797, 598) is SouthEast; x = 796 is still the middle column.
// Points outside the window also map to the nearest edge or corner.
ResizeDirection resize_direction_at(Vec2 p, Vec2 size) {
  const float width = std::round(size.x), height = std::round(size.y);
  const int column = p.x < 4 ? 0 : p.x > width - 4 ? 2 : 1;
  const int row = p.y < 4 ? 0 : p.y > height - 4 ? 2 : 1;
  static constexpr ResizeDirection table[3][3] = {
      {ResizeDirection::NorthWest, ResizeDirection::North, ResizeDirection::NorthEast},
      {ResizeDirection::West, ResizeDirection::None, ResizeDirection::East},
      {ResizeDirection::SouthWest, ResizeDirection::South, ResizeDirection::SouthEast},
  };
  return table[row][column];
}

NativeWindow::NativeWindow(WindowId id, platform::WindowCallbacks callbacks)
    : id_(id), callbacks_(std::move(callbacks)) {}

// The renderer goes first because freeing its GL objects needs the window and its context.
NativeWindow::~NativeWindow() {
  release_renderer();
  if (cursor_) SDL_FreeCursor(cursor_);
  if (window_) SDL_DestroyWindow(window_);
}

void NativeWindow::release_renderer() {
  // GL names belong to the context that made them: delete them with this window's context current.
  if (renderer_) renderer_->resources->device->make_current();
  renderer_.reset();
}

// SDL numbers windows from 1, so 0 stands for no window.
std::uint32_t NativeWindow::native_id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

Vec2 NativeWindow::physical_size() const {
  if (!window_) return {};
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// A window not yet created reports its planned size; afterwards 1600 by 1200 pixels at scale 2
// read as 800 by 600.
Vec2 NativeWindow::size() const {
  if (pending()) return planned_size_;
  return physical_size() * (1.0f / scale_);
}

Vec2 NativeWindow::origin() const {
  if (pending()) return {};
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  return Vec2{static_cast<float>(x), static_cast<float>(y)} * (1.0f / scale_);
}

void NativeWindow::request_redraw() {
  if (pending()) return;
  redraw_requested_ = true;
}

// The scene is stored even when the redraw request is ignored, so a later `render` without a scene
// can still use it.
void NativeWindow::draw(std::shared_ptr<const scene::Scene> scene) {
  scene_ = std::move(scene);
  request_redraw();
}

// The flag is set even while the window is pending, although the redraw itself is then not
// recorded.
void NativeWindow::request_frame() {
  frame_requested_ = true;
  request_redraw();
}

platform::FullscreenState NativeWindow::fullscreen_state() const {
  if (pending()) return platform::FullscreenState::Normal;
  const auto flags = SDL_GetWindowFlags(window_);
  // Tested before maximized, since a window can carry both flags.
  if (flags & SDL_WINDOW_FULLSCREEN) return platform::FullscreenState::Fullscreen;
  if (flags & SDL_WINDOW_MAXIMIZED) return platform::FullscreenState::Maximized;
  return platform::FullscreenState::Normal;
}

// Works out where a window goes and how large it is, in physical position and logical size.
// Requested bounds count only when the desktop does not tile windows, or for a pinned window.
// `plan` and `create` both use it, so equal inputs give equal sizes.
NativeWindow::Placement NativeWindow::placement(const platform::WindowOptions& options, bool windows_are_tiled,
                                               float scale) {
  Placement placed;
  std::optional<Vec2> asked_size;
  const bool apply_bounds = !windows_are_tiled || static_cast<WindowStyle>(options.style) == WindowStyle::Pin;
  if (apply_bounds) {
    if (const auto* exact = std::get_if<platform::WindowOptions::ExactSize>(&options.bounds)) {
      asked_size = exact->size;
    } else if (const auto* rect = std::get_if<platform::WindowOptions::ExactPosition>(&options.bounds)) {
      auto monitors = current_monitors(scale);
      // A rectangle for which no current monitor is found is ignored whole, so its size is not
      // used at a default position either.
      if (monitor_for_rect(monitors, rect->rect)) {
        placed.x = to_physical(rect->rect.min.x, scale);
        placed.y = to_physical(rect->rect.min.y, scale);
        asked_size = rect->rect.size();
      }
    }
  }
  Vec2 size = asked_size.value_or(default_inner_size);
  SDL_Rect usable;
  // Only the default size is fitted to the display; a requested size is left alone. The usable
  // area comes in pixels, so 2560 by 1440 at scale 2 leaves 1280 by 720 logical units. The scale
  // check prevents a division by zero.
  if (!asked_size && scale > 0 && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    size = fit_default_size(size, {static_cast<float>(usable.w) / scale, static_cast<float>(usable.h) / scale});
  }
  // Applied last, so the minimum wins even over a display too small for it.
  placed.size = size.max(minimum_inner_size);
  return placed;
}

void NativeWindow::plan(const platform::WindowOptions& options, bool windows_are_tiled, float scale) {
  planned_size_ = placement(options, windows_are_tiled, scale).size;
}

std::expected<std::uint32_t, std::string> NativeWindow::create(const platform::WindowOptions& options,
                                                               bool windows_are_tiled, bool renderer_flag,
                                                               float scale) {
  // These members are set before the window exists because the flags and `create_renderer` below
  // read some of them.
  scale_ = scale;
  level_ = level_for_style(options.style);
  steal_focus_ = static_cast<WindowStyle>(options.style) != WindowStyle::NotStealFocus;
  power_preference_ = options.gpu_power_preference;
  // Without a preference `backend_` keeps its earlier value.
  if (options.backend_preference) backend_ = to_gpu(*options.backend_preference);
  renderer_info_callback_ = options.renderer_info_callback;

  // Hidden until the first frame is ready; see `render`.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.hide_title_bar) flags |= SDL_WINDOW_BORDERLESS;
  if (level_ == WindowLevel::AlwaysOnTop) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (options.fullscreen_state == platform::FullscreenState::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (options.fullscreen_state == platform::FullscreenState::Maximized) flags |= SDL_WINDOW_MAXIMIZED;

  const Placement placed = placement(options, windows_are_tiled, scale);
  const int x = placed.x, y = placed.y;
  const Vec2 size = placed.size;
  // A title given to `set_title` before creation wins over the one in the options.
  const std::string& title = title_ ? *title_ : options.title;
  window_ = SDL_CreateWindow(title.empty() ? "Kivo" : title.c_str(), x, y, to_physical(size.x, scale),
                             to_physical(size.y, scale), flags);
  if (!window_) return std::unexpected(std::string("Could not create the window: ") + SDL_GetError());
  SDL_SetWindowMinimumSize(window_, to_physical(minimum_inner_size.x, scale), to_physical(minimum_inner_size.y, scale));
  if (!options.window_instance.empty()) set_window_class(window_, options.window_instance);

  // Keep the bottom of a new window clear of its monitor's bottom edge, unless its place was asked
  // for (a window pinned to the bottom edge stands on it).
  const bool placed_by_caller = x != SDL_WINDOWPOS_UNDEFINED;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetWindowPosition(window_, &wx, &wy);
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_Rect display;
  // The display index is negative on failure, and the first display is used then.
  if (!placed_by_caller && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
    // The borders count as part of the window. With the content at y = 500, 600 tall, and borders
    // of 30 and 5, the frame starts at 470, is 635 tall and ends at 1105, which is 25 past the
    // bottom of a 1080-pixel display.
    if (auto shift = offscreen_shift(wy - top, wh + top + bottom, display.y + display.h)) {
      SDL_SetWindowPosition(window_, wx, wy - *shift);
      logger()->info("Window launched partially offsceen. Moving the window up by {} pixels", *shift);
    }
  }

  // `create_renderer` takes its width and height from here, so this must be set first; at least
  // one pixel each way keeps the surface from being empty.
  surface_size_ = physical_size().max({1, 1});
  auto renderer = create_renderer(renderer_flag);
  if (!renderer) {
    // Clearing `window_` along with the destruction keeps the destructor from destroying it a
    // second time.
    SDL_DestroyWindow(std::exchange(window_, nullptr));
    return std::unexpected(renderer.error());
  }
  renderer_ = std::move(*renderer);
  // From here `show` does nothing until the first frame has been presented.
  cloaked_ = true;
  surface_dirty_ = false;
  resize_direction_ = ResizeDirection::None;
  return SDL_GetWindowID(window_);
}

// Builds a complete renderer for the existing window without touching the members, so the caller
// decides whether to keep it. The error is a text for display.
std::expected<std::unique_ptr<NativeWindow::Renderer>, std::string> NativeWindow::create_renderer(
    bool renderer_flag) const {
  gpu::RendererResourcesInputs inputs;
  inputs.instance = gpu::shared_instance();
  auto surface = std::make_shared<SdlSurface>(window_);
  // Made while the adapter probe may still be finishing on its own thread.
  surface->create_context_ahead();
  inputs.surface = std::move(surface);
  inputs.enabled_backends = gpu::enabled_backends();
  inputs.preferred_backend = backend_;
  inputs.power_preference = static_cast<gpu::GpuPowerPreference>(power_preference_);
  inputs.prime_flag = renderer_flag;
  inputs.width = surface_size_.x;
  inputs.height = surface_size_.y;
  // The callback is copied into the lambda, so it does not depend on this object staying alive.
  inputs.on_chosen = [callback = renderer_info_callback_](const gpu::ChosenAdapterInfo& info) {
    if (callback) callback({info.name, info.driver, info.driver_info, std::string(gpu::name(info.backend))});
  };
  auto resources = gpu::create_renderer_resources(std::move(inputs));
  if (!resources) return std::unexpected(std::string(gpu::NoUsableAdapter::display()));
  auto renderer = std::make_unique<Renderer>();
  // The pipelines are made from the resources before these are moved on the next statement; the
  // other way round would dereference an emptied pointer.
  renderer->renderers =
      std::make_unique<gpu::Renderers>(gpu::create_pipelines(**resources, gpu::initial_glyph_rendering_mode));
  renderer->resources = std::move(*resources);
  // Only part of the warm-up delays the first frame; `render` does the rest after it.
  gpu::warm_up_pipelines(*renderer->renderers, *renderer->resources, gpu::WarmUp::BeforeFirstFrame);
  return renderer;
}

// Returns an error when configuring the surface or drawing fails. An empty result also covers the
// cases where nothing could be drawn, so it does not prove that a frame was presented.
std::optional<gpu::RenderError> NativeWindow::render(std::shared_ptr<const scene::Scene> scene, fonts::Cache& fonts) {
  // A repaint without a new frame (an expose) draws the last one again.
  if (scene) scene_ = std::move(scene);
  if (!scene_) {
    logger()->error("A redraw of the window was requested but no scene was available to render");
    return std::nullopt;
  }
  if (pending()) {
    logger()->warn("Tried to render a window before it had been fully initialized");
    return std::nullopt;
  }
  // The state after `drop_renderer` or a failed rebuild: the scene is kept and nothing is drawn.
  if (!renderer_) return std::nullopt;
  gpu::RendererResources& resources = *renderer_->resources;
  const Vec2 size = physical_size();
  if (surface_dirty_ || size != surface_size_) {
    if (size.x != 0 && size.y != 0) {
      gpu::SurfaceConfig config;
      {
        // The configuration is copied under a shared lock that ends with this block, so no lock is
        // held while the surface is configured. The exclusive lock below publishes the new values
        // only after that has succeeded.
        std::shared_lock lock(resources.config_lock);
        config = resources.config;
      }
      config.width = gpu::to_pixels(size.x);
      config.height = gpu::to_pixels(size.y);
      // Returning here leaves `surface_size_` and `surface_dirty_` as they were, so the next
      // `render` tries again.
      if (auto error = gpu::configure_surface(*resources.surface, *resources.device, config))
        return gpu::RenderError{std::move(*error)};
      std::unique_lock lock(resources.config_lock);
      resources.config = config;
    }
    // A minimised window is not reconfigured; its next non-zero size is.
    surface_size_ = size;
    surface_dirty_ = false;
  }
  // The first frame is drawn while the window is still hidden and presented once the window is
  // mapped: a present into an unmapped window is lost, and what a window holds before its first
  // present after being mapped is undefined (black on Xvfb).
  std::function<void()> reveal;
  if (cloaked_) {
    reveal = [this] {
      // Must be cleared before `show`, which returns at once while the window is cloaked.
      cloaked_ = false;
      show();
    };
  }
  auto error = gpu::render(*renderer_->renderers, *scene_, resources, rendering::raster_services(fonts), size.x,
                           size.y, std::move(reveal));
  // The flag belongs to the renderer, not the window, so a rebuilt renderer gets its own second
  // warm-up.
  if (!error && !renderer_->first_frame_drawn) {
    renderer_->first_frame_drawn = true;
    gpu::warm_up_pipelines(*renderer_->renderers, resources, gpu::WarmUp::AfterFirstFrame);
  }
  return error;
}

// Frees the GPU side and also gives up the shared instance, while the window stays open.
// `recreate_renderer` asks for an instance again.
void NativeWindow::drop_renderer() {
  if (pending()) {
    logger()->warn("Tried to drop a window's renderer before it had been fully initialized");
    return;
  }
  release_renderer();
  gpu::release_shared_instance();
}

void NativeWindow::recreate_renderer(bool renderer_flag) {
  if (pending()) {
    logger()->warn("Tried to recreate a window's renderer before it had been fully initialized");
    return;
  }
  // The old renderer is gone before the new one is tried, so after a failure the window has none
  // and `render` draws nothing.
  release_renderer();
  auto renderer = create_renderer(renderer_flag);
  if (!renderer) {
    logger()->error("Failed to recreate window renderer: {}", renderer.error());
    return;
  }
  renderer_ = std::move(*renderer);
}

std::optional<std::uint32_t> NativeWindow::max_texture_dimension() const {
  // No limit is known while the renderer is dropped.
  if (!renderer_) return std::nullopt;
  return renderer_->resources->adapter->max_texture_dimension_2d;
}

void NativeWindow::show() {
  if (pending()) return;
  // A window still waiting for its first frame is shown once that frame is presented.
  if (cloaked_) return;
  // A window already on screen is restored if minimized and raised whatever its style. One that
  // was hidden is raised only if its style lets it take the focus.
  if (is_visible()) {
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
  } else {
    SDL_ShowWindow(window_);
    if (steal_focus_) SDL_RaiseWindow(window_);
  }
  // The level is applied again after each show and hide, from the value fixed in `create`.
  SDL_SetWindowAlwaysOnTop(window_, level_ == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
}

void NativeWindow::hide() {
  if (pending()) return;
  SDL_HideWindow(window_);
  SDL_SetWindowAlwaysOnTop(window_, level_ == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
}

// This and the state queries below answer false when there is no window, `is_decorated` included.
bool NativeWindow::is_visible() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN); }

bool NativeWindow::has_keyboard_focus() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
}

bool NativeWindow::is_decorated() const { return window_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS); }

bool NativeWindow::is_maximized() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED); }

void NativeWindow::minimize() {
  if (window_) SDL_MinimizeWindow(window_);
}

void NativeWindow::toggle_maximized() {
  if (!window_) return;
  if (is_maximized()) {
    SDL_RestoreWindow(window_);
  } else {
    SDL_MaximizeWindow(window_);
  }
}

void NativeWindow::toggle_fullscreen() {
  if (!window_) return;
  // SDL's desktop fullscreen flag contains this bit, so the test holds for both kinds of
  // fullscreen.
  const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void NativeWindow::set_title(const std::string& title) {
  // Kept so that `create` can use a title set before the window exists.
  title_ = title;
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void NativeWindow::set_bounds(const Rect& logical) {
  if (!window_) return;
  SDL_SetWindowPosition(window_, to_physical(logical.min.x, scale_), to_physical(logical.min.y, scale_));
  // Whole logical pixels, truncated; negative sizes give 0.
  const auto whole = [](float v) { return static_cast<float>(gpu::to_pixels(v)); };
  // A width of 800.7 is cut to 800 before the scale is applied.
  request_inner_size({whole(logical.width()), whole(logical.height())});
  logger()->debug("resize request sent asynchronously");
}

void NativeWindow::request_inner_size(Vec2 logical) {
  if (window_) SDL_SetWindowSize(window_, to_physical(logical.x, scale_), to_physical(logical.y, scale_));
}

void NativeWindow::set_cursor_shape(CursorShape shape) {
  if (window_) show_cursor(cursor_for(shape));
}

// Keeps one system cursor and makes a new one only when the shape changes, so repeated calls
// during mouse movement are cheap.
void NativeWindow::show_cursor(SDL_SystemCursor id) {
  if (cursor_ && cursor_id_ == id) {
    SDL_SetCursor(cursor_);
    return;
  }
  SDL_Cursor* cursor = SDL_CreateSystemCursor(id);
  // On failure the previous cursor stays in use and stays cached.
  if (!cursor) return;
  // The new cursor is made active before the old one is freed, so the cursor in use is not the one
  // being destroyed.
  SDL_SetCursor(cursor);
  if (cursor_) SDL_FreeCursor(cursor_);
  cursor_ = cursor;
  cursor_id_ = id;
}

// Tells the input method where text is being entered, so that its candidate list can appear beside
// it.
void NativeWindow::set_ime_cursor_area(const Rect& logical) {
  if (!window_) return;
  SDL_Rect area{to_physical(logical.min.x, scale_), to_physical(logical.min.y, scale_),
                to_physical(logical.width(), scale_), to_physical(logical.height(), scale_)};
  SDL_SetTextInputRect(&area);
}

void NativeWindow::request_attention(bool on) {
  // The flashing ends by itself once the window gets the focus, or earlier when called with false.
  if (window_) SDL_FlashWindow(window_, on ? SDL_FLASH_UNTIL_FOCUSED : SDL_FLASH_CANCEL);
}

// Call this on pointer movement: `begin_resize_drag` relies on the direction stored here and does
// not work it out from the press position.
void NativeWindow::update_resize_cursor(Vec2 p) {
  if (!window_) return;
  // A maximized window has no edges to drag.
  const ResizeDirection direction = is_maximized() ? ResizeDirection::None : resize_direction_at(p, size());
  if (direction != ResizeDirection::None) {
    show_cursor(cursor_for(direction));
  } else if (resize_direction_ != ResizeDirection::None) {
    show_cursor(SDL_SYSTEM_CURSOR_ARROW);
  }
  resize_direction_ = direction;
}

std::expected<bool, std::string> NativeWindow::begin_resize_drag(Vec2 press) {
  // False means that no resize began and the press can be handled as an ordinary one. The check
  // also keeps `None` from being used as an index into the edge table.
  if (!window_ || resize_direction_ == ResizeDirection::None) return false;
  return start_window_move_resize(window_, move_resize_edge[static_cast<int>(resize_direction_)],
                                  to_physical(press.x, scale_), to_physical(press.y, scale_));
}

// Hands the move to the window manager from any point; unlike a resize it does not look at the
// stored direction.
std::expected<bool, std::string> NativeWindow::drag_window(Vec2 press) {
  if (!window_) return false;
  return start_window_move_resize(window_, move_resize_move, to_physical(press.x, scale_), to_physical(press.y, scale_));
}

// Returns true only when the scale really changed. The window keeps its pixel size, so its logical
// size changes: 1600 pixels going from scale 1 to 2 now read as 800.
bool NativeWindow::set_scale_factor(float scale) {
  if (pending() || scale == scale_) return false;
  scale_ = scale;
  // SDL holds the minimum in pixels, so it has to be sent again for the new scale.
  SDL_SetWindowMinimumSize(window_, to_physical(minimum_inner_size.x, scale), to_physical(minimum_inner_size.y, scale));
  return true;
}

}  // namespace kivoui::windowing::native
