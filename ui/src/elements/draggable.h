// Elements the user moves with the mouse. `Draggable`: a press arms it, a move beyond the
// threshold starts the drag, and the child (or a preview) then follows the pointer in an overlay
// layer, optionally along one axis and within bounds; callbacks report the start, each step and
// the drop with the drop target under it. `Resizable`: a 5-pixel handle on the left or right edge
// changes the width kept in shared state, within optional bounds.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "elements/element.h"
#include "presenter/position_cache.h"

namespace kivoui::elements {

enum class DragPhase : std::uint8_t { Idle = 0, Pressed = 1, Dragging = 2 };
enum class DragAxis : std::uint8_t { HorizontalOnly = 0, VerticalOnly = 1, Free = 2 };

// The meaning of position depends on phase, so the fields are read and written as one value and
// copied whole by DraggableState.
struct DraggableFields {
  DragPhase phase = DragPhase::Idle;
  Vec2 position;     // the press position while pressed, the pointer while dragging
  // An element at (100, 50) pressed at (110, 55) gives (-10, -5). Adding that to a pointer at
  // (200, 80) puts the origin at (190, 75), which keeps the grabbed point under the pointer.
  Vec2 grab_offset;  // the element's origin minus the press position
};

// Handle to drag state that has to outlive the element, because elements are rebuilt at every
// render while a drag spans many of them. Copies point to the same Shared, so the owner keeps one
// copy and passes another to each new Draggable; a freshly constructed state would start again at
// Idle.
class DraggableState {
 public:
  DraggableState() : shared_(std::make_shared<Shared>()) {}
  // Returns a copy made under the lock, so changing it has no effect until it goes back through
  // set. A get followed by a set locks twice and is not one atomic step.
  DraggableFields get() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->fields;
  }
  void set(DraggableFields f) {
    std::lock_guard lock(shared_->mutex);
    shared_->fields = f;
  }

 private:
  struct Shared {
    std::mutex mutex;
    DraggableFields fields;
  };
  std::shared_ptr<Shared> shared_;
};

class Draggable : public Element {
 public:
  using DropTarget = std::shared_ptr<AnyBox>;
  using StartFn = std::function<void(EventContext&, const AppContext&, Rect)>;
  using StepFn = std::function<void(EventContext&, const AppContext&, Rect, DropTarget)>;
  using BoundsFn = std::function<std::optional<Rect>(const presenter::PositionCache&, Vec2 window_size)>;
  using ExclusionFn = std::function<bool(const AnyBox& target, const AppContext&)>;

  Draggable(ElementPtr child, DraggableState state) : child_(std::move(child)), state_(std::move(state)) {}

  Draggable& with_preview(ElementPtr preview) { preview_ = std::move(preview); return *this; }
  Draggable& with_threshold(float t) { threshold_ = t; return *this; }
  Draggable& with_axis(DragAxis a) { axis_ = a; return *this; }
  // Wraps the fixed rectangle in the same callback that with_bounds_fn sets, so whichever of the
  // two is called last wins.
  Draggable& with_bounds(Rect r) { bounds_fn_ = [r](const presenter::PositionCache&, Vec2) { return std::optional(r); }; return *this; }
  Draggable& with_bounds_fn(BoundsFn f) { bounds_fn_ = std::move(f); return *this; }
  // Drop targets are looked for only when an exclusion test is set.
  Draggable& with_drop_target_exclusion(ExclusionFn f) { exclusion_ = std::move(f); return *this; }
  Draggable& on_drag_start(StartFn f) { on_start_ = std::move(f); return *this; }
  Draggable& on_drag(StepFn f) { on_drag_ = std::move(f); return *this; }
  Draggable& on_drop(StepFn f) { on_drop_ = std::move(f); return *this; }
  // Moves the child, the callbacks and the state handle into a heap element. The builder is left
  // moved-from and must not be used afterwards.
  ElementPtr finish() { return std::make_unique<Draggable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override { shown().after_layout(ctx, app); }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  // The size comes from the element shown now, while origin() returns the origin kept here; the
  // inherited bounds() combines the two.
  std::optional<Vec2> size() const override { return shown().size(); }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

 private:
  Element& shown() const;
  Vec2 dragged_origin(Vec2 pointer, Vec2 grab_offset) const;
  DropTarget find_drop_target(Rect dragged, EventContext& ctx, const AppContext& app) const;

  ElementPtr child_;
  ElementPtr preview_;
  DraggableState state_;
  float threshold_ = 0;
  DragAxis axis_ = DragAxis::Free;
  // Empty unless one of the bounds setters was called, and a set function may still answer
  // nullopt, so both cases mean that no bounds apply.
  BoundsFn bounds_fn_;
  ExclusionFn exclusion_;
  StartFn on_start_;
  StepFn on_drag_, on_drop_;
  std::optional<Rect> resolved_bounds_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> child_max_z_index_;
};

// Everything a resize needs between events sits here and not in the element, which may be replaced
// by a render in the middle of the drag.
struct ResizableFields {
  bool dragging = false;
  Vec2 last_position;
  std::optional<std::pair<float, float>> bounds;
  float width = 0;
};

class ResizableState {
 public:
  explicit ResizableState(float width) : shared_(std::make_shared<Shared>()) { shared_->fields.width = width; }
  // Runs f with the mutex held, so reads and writes inside one call form a single step. The mutex
  // is not recursive: f must not call with or width on the same state. Because decltype(auto)
  // passes references through, f should return values, or the caller would touch the fields after
  // the lock is released.
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(shared_->mutex);
    return f(shared_->fields);
  }
  float width() const { return with([](const ResizableFields& f) { return f.width; }); }

 private:
  struct Shared {
    std::mutex mutex;
    ResizableFields fields;
  };
  std::shared_ptr<Shared> shared_;
};

class Resizable : public SingleChild {
 public:
  enum class Side : std::uint8_t { Left = 0, Right = 1 };
  using Callback = std::function<void(EventContext&, const AppContext&)>;
  using BoundsProvider = std::function<std::pair<float, float>(const AppContext&)>;
  static constexpr float handle_width = 5;

  Resizable(ElementPtr child, ResizableState state, Side side)
      : SingleChild(std::move(child)), state_(std::move(state)), side_(side) {}
  Resizable& with_handle_fill(scene::Fill f) { handle_fill_ = std::move(f); return *this; }
  Resizable& with_bounds(BoundsProvider f) { bounds_ = std::move(f); return *this; }
  Resizable& on_resize(Callback f) { on_resize_ = std::move(f); return *this; }
  Resizable& on_resize_end(Callback f) { on_resize_end_ = std::move(f); return *this; }
  ElementPtr finish() { return std::make_unique<Resizable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  // Stops the forwarding of SingleChild, so a text selection does not reach the child through this
  // element.
  SelectableElement* as_selectable() override { return nullptr; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;
  bool handle_hovered() const { return handle_hovered_; }

 private:
  ResizableState state_;
  Side side_;
  scene::Fill handle_fill_;
  BoundsProvider bounds_;
  Callback on_resize_, on_resize_end_;
  std::optional<Rect> handle_bounds_;
  std::optional<ElementOrigin> handle_origin_;
  std::optional<ZIndex> child_max_z_index_;
  // Separate from origin(), which is not overridden and still reports the child's origin, as
  // bounds() reports the child's bounds.
  std::optional<Vec2> origin_;
  // Held in the element and not in ResizableState, so it starts as false again whenever the
  // element is rebuilt.
  bool handle_hovered_ = false;
};

}  // namespace kivoui::elements
