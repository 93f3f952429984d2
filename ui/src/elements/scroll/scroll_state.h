// What scrolling containers share between frames and ask of the children they scroll.
//
// Deltas are logical pixels, positive towards the start of the content. A wheel line counts 40
// pixels; bars are 8 pixels thick with thumbs at least 20 long. Offsets are stored only when they
// move by more than the float epsilon. The shared records are locked for single reads and writes,
// never while a child or callback runs.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "elements/element.h"

namespace kivoui::elements {

inline constexpr float scrollbar_thickness = 8;
inline constexpr float pixels_per_wheel_line = 40;
inline constexpr float min_thumb_length = 20;

struct ScrollData {
  float scroll_start = 0;  // how far the visible window starts from the start of the content
  float visible_px = 0;
  float total_size = 0;
};

// The interaction state of one scroll bar.
class ScrollbarState {
  struct Fields {
    std::optional<float> drag_start;
    bool thumb_hovered = false;
    bool hovered = false;
  };
  struct Shared {
    std::mutex mutex;
    Fields fields;
  };
  std::shared_ptr<Shared> shared_;

  Fields copy() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->fields;
  }
  template <class F>
  void write(F f) {
    std::lock_guard lock(shared_->mutex);
    f(shared_->fields);
  }

 public:
  ScrollbarState() : shared_(std::make_shared<Shared>()) {}
  std::optional<float> drag_start() const { return copy().drag_start; }
  void set_drag_start(std::optional<float> v) { write([&](Fields& f) { f.drag_start = v; }); }
  bool thumb_hovered() const { return copy().thumb_hovered; }
  void set_thumb_hovered(bool v) { write([&](Fields& f) { f.thumb_hovered = v; }); }
  bool hovered() const { return copy().hovered; }
  void set_hovered(bool v) { write([&](Fields& f) { f.hovered = v; }); }
};

// The scroll offset of content that a container shifts and clips itself, and a pending request to
// bring a saved position into view at the next paint.
class ClippedScrollState {
 public:
  ClippedScrollState() : shared_(std::make_shared<Shared>()) {}
  float offset() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->offset;
  }
  // Never negative.
  void set_offset(float v) {
    std::lock_guard lock(shared_->mutex);
    shared_->offset = std::max(v, 0.0f);
  }
  void scroll_to(std::string position_id) {
    std::lock_guard lock(shared_->mutex);
    shared_->pending_scroll_to = std::move(position_id);
  }
  std::optional<std::string> take_pending_scroll_to() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->pending_scroll_to, std::nullopt);
  }

 private:
  struct Shared {
    std::mutex mutex;
    float offset = 0;
    std::optional<std::string> pending_scroll_to;
  };
  std::shared_ptr<Shared> shared_;
};

// A child that scrolls itself along one axis (the uniform list, for one).
class ScrollableElement : public Element {
 public:
  virtual std::optional<ScrollData> scroll_data(const AppContext& app) const = 0;
  virtual void scroll(float delta, EventContext& ctx) = 0;
  // True: the container turns wheel events over its area into `scroll` calls.
  virtual bool delegate_scroll_wheel() const { return false; }
};

// A child that scrolls itself along one or both axes.
class NewScrollableElement : public Element {
 public:
  virtual std::optional<ScrollData> scroll_data(Axis axis, const AppContext& app) const = 0;
  virtual void scroll(float delta, Axis axis, EventContext& ctx) = 0;
  virtual bool delegate_scroll_wheel(Axis) const { return false; }
};

// max(visible / total, min(20 / length, 1)).
float thumb_size_ratio(const ScrollData& data, float track_length);
// (from - to) / (visible / total): one pixel of pointer moves the content total / visible pixels.
std::optional<float> drag_delta(const ScrollData& data, float from, float to);

// Inclusive point-in-rectangle test, the one every scroll bar hit test uses.
inline bool contains_inclusive(const Rect& r, Vec2 p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

}  // namespace kivoui::elements
