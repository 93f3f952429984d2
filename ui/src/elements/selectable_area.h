// Makes the text inside a subtree selectable with the mouse: press and drag for characters,
// double-click for words (or a smart span), triple-click for lines, and, where allowed, a
// rectangular block with alt and cmd. The selection lives in view-owned shared state; the area
// hands it down through the paint context so that each text element paints its own highlight.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "elements/selection.h"

namespace kivoui::elements {

// Where a selection end lies, relative to the area.
struct SelectionAnchor {
  struct Point { Vec2 point; };  // relative to the area's origin
  struct Start {};
  struct End {};
  struct TopAt { float x; };     // window x at the area's top edge
  struct BottomAt { float x; };  // window x at the area's bottom edge
  std::variant<Point, Start, End, TopAt, BottomAt> value;

  Vec2 resolve(Vec2 origin, Vec2 size) const;
  friend bool operator==(const SelectionAnchor&, const SelectionAnchor&) = default;
};
inline bool operator==(SelectionAnchor::Point a, SelectionAnchor::Point b) { return a.point == b.point; }
inline bool operator==(SelectionAnchor::Start, SelectionAnchor::Start) { return true; }
inline bool operator==(SelectionAnchor::End, SelectionAnchor::End) { return true; }
inline bool operator==(SelectionAnchor::TopAt a, SelectionAnchor::TopAt b) { return a.x == b.x; }
inline bool operator==(SelectionAnchor::BottomAt a, SelectionAnchor::BottomAt b) { return a.x == b.x; }

struct SelectableAreaFields {
  std::optional<SelectionAnchor> tail, head, snapped_tail, snapped_head, smart_start, smart_end;
  bool is_selecting = false;
  bool reversed = false;
  bool use_smart_start = false;
  bool use_smart_end = false;
  SelectionUnit unit = SelectionUnit::character;
};

class SelectableAreaState {
 public:
  SelectableAreaState() : shared_(std::make_shared<Shared>()) {}
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(shared_->mutex);
    return f(shared_->fields);
  }
  // Continues a selection that began outside the area.
  void set_selection_start(SelectionAnchor anchor, SelectionUnit unit) {
    with([&](SelectableAreaFields& f) {
      f.tail = anchor;
      f.unit = unit;
    });
  }
  bool is_selecting() const { return with([](const SelectableAreaFields& f) { return f.is_selecting; }); }
  void clear_selection() { with([](SelectableAreaFields& f) { f = SelectableAreaFields{}; }); }

 private:
  struct Shared {
    std::mutex mutex;
    SelectableAreaFields fields;
  };
  std::shared_ptr<Shared> shared_;
};

class SelectableArea : public SingleChild {
 public:
  using ChangedFn = std::function<void(EventContext&, const AppContext&)>;
  using TextFn = std::function<void(std::optional<std::string>, EventContext&, const AppContext&)>;
  using RightClickFn = std::function<void(EventContext&, Vec2 relative)>;

  SelectableArea(ElementPtr child, SelectableAreaState state, TextFn on_text)
      : SingleChild(std::move(child)), state_(std::move(state)), on_text_(std::move(on_text)) {}

  SelectableArea& allow_rect_selection(bool on = true) { allow_rect_ = on; return *this; }
  SelectableArea& with_word_boundaries(WordBoundaryPolicy p) { policy_ = std::move(p); return *this; }
  SelectableArea& with_smart_select(std::shared_ptr<const SmartSelectMatcher> m) { matcher_ = std::move(m); return *this; }
  SelectableArea& on_selection_changed(ChangedFn f) { on_changed_ = std::move(f); return *this; }
  SelectableArea& on_right_click(RightClickFn f) { on_right_click_ = std::move(f); return *this; }
  // The height below which the area counts as inside the window (the active window's height).
  SelectableArea& with_window_height(float h) { window_height_ = h; return *this; }
  ElementPtr finish() { return std::make_unique<SelectableArea>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  std::optional<ZIndex> z_index() const override { return Element::z_index(); }
  std::optional<Rect> bounds() const override { return Element::bounds(); }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  // The current selection in window points, if any.
  std::optional<Selection> selection() const;

 private:
  bool is_mouse_in(Vec2 p, const EventContext& ctx) const;
  bool update(Vec2 p, bool is_drag);
  void finish_selection(EventContext& ctx, const AppContext& app);
  std::pair<std::optional<SelectionAnchor>, std::optional<SelectionAnchor>> ends(const SelectableAreaFields& f,
                                                                               bool with_smart) const;

  SelectableAreaState state_;
  TextFn on_text_;
  ChangedFn on_changed_;
  RightClickFn on_right_click_;
  WordBoundaryPolicy policy_;
  std::shared_ptr<const SmartSelectMatcher> matcher_;
  bool allow_rect_ = false;
  std::optional<float> window_height_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
