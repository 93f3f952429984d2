// A window system without a screen, for tests: windows record the scenes they are asked to draw
// and expose their callbacks so that a test can feed input events and ask for frames.
#pragma once

#include <vector>

#include "platform/window.h"

namespace kivoui::platform {

class TestWindow : public PlatformWindow {
 public:
  TestWindow(Vec2 size, float scale) : size_(size), scale_(scale) {}

  Vec2 size() const override { return size_; }
  Vec2 origin() const override { return origin_; }
  float scale_factor() const override { return scale_; }
  std::array<std::uint8_t, 2> rendering_parameters() const override { return {0, 0}; }
  void draw(std::shared_ptr<const scene::Scene> scene) override { drawn.push_back(std::move(scene)); }
  void request_frame() override { ++frame_requests; }
  FullscreenState fullscreen_state() const override { return fullscreen; }

  void set_size(Vec2 size) { size_ = size; }
  const std::shared_ptr<const scene::Scene>& last_scene() const { return drawn.back(); }

  WindowCallbacks callbacks;
  std::vector<std::shared_ptr<const scene::Scene>> drawn;
  int frame_requests = 0;
  FullscreenState fullscreen = FullscreenState::Normal;

 private:
  Vec2 size_;
  Vec2 origin_;
  float scale_;
};

class TestWindowSystem : public WindowSystem {
 public:
  explicit TestWindowSystem(Vec2 window_size = {800, 600}, float scale = 1.0f) : size_(window_size), scale_(scale) {}

  std::expected<std::shared_ptr<PlatformWindow>, std::string> open_window(WindowId id, const WindowOptions& options,
                                                                         WindowCallbacks callbacks) override;
  void close_window(WindowId id) override;
  std::optional<WindowId> active_window() const override { return active_; }
  void set_cursor(WindowId window, CursorShape shape) override { cursors.emplace_back(window, shape); }

  // The windows opened so far, by id; the last opened one is active.
  std::shared_ptr<TestWindow> window(WindowId id) const;
  std::vector<std::pair<WindowId, WindowOptions>> opened;
  std::vector<std::pair<WindowId, CursorShape>> cursors;
  bool fail_next_open = false;

 private:
  Vec2 size_;
  float scale_;
  std::optional<WindowId> active_;
  std::vector<std::pair<WindowId, std::shared_ptr<TestWindow>>> windows_;
};

// Records what the framework asks of the platform.
class TestPlatformServices : public PlatformServices {
 public:
  bool is_ime_composing() const override { return ime_composing; }
  void set_cursor_shape(CursorShape shape) override { cursor_shapes.push_back(shape); }
  void focus_changed(WindowId window) override { focus_changes.push_back(window); }
  void quit() override { ++quit_requests; }
  void open_url(std::string_view url) override { opened_urls.emplace_back(url); }
  void request_user_attention(WindowId window) override { attention_requests.push_back(window); }

  bool ime_composing = false;
  std::vector<CursorShape> cursor_shapes;
  std::vector<WindowId> focus_changes;
  int quit_requests = 0;
  std::vector<std::string> opened_urls;
  std::vector<WindowId> attention_requests;
};

}  // namespace kivoui::platform
