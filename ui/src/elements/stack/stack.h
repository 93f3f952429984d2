// Paints its children on top of each other, each in its own layer and position-cache scope, so a
// later child covers earlier ones and sees the positions they saved. A positioned child
// (parent data `OffsetPositioning`) is anchored to the stack or to a saved position; when its
// anchor is missing it is not painted in that frame.
#pragma once

#include <vector>

#include "elements/selection.h"
#include "elements/stack/positioning.h"

namespace kivoui::elements {

class Stack : public ElementBase, public SelectableElement {
 public:
  Stack& child(ElementPtr e) { children_.push_back({std::move(e)}); return *this; }
  Stack& positioned_child(ElementPtr e, OffsetPositioning positioning);
  // Wraps the child so that it is drawn above everything, unclipped.
  Stack& overlay_child(ElementPtr e, OffsetPositioning positioning);
  // Positioned children get the stack's constraint instead of the window size.
  Stack& constrain_positioned_to_stack(bool on = true) { constrain_to_stack_ = on; return *this; }
  ElementPtr finish() { return std::make_unique<Stack>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;
  bool is_painted(std::size_t child) const { return children_[child].painted; }

  // Text selection over the layers: fragments and rectangles of every child, in child order;
  // the other answers from the first child that has one.
  SelectableElement* as_selectable() override { return this; }
  std::optional<std::vector<SelectedFragment>> selected_text(Vec2 start, Vec2 end, bool linear) override;
  std::optional<Vec2> snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                           const WordBoundaryPolicy& policy) override;
  PointOrder order_points(Vec2 a, Vec2 b) override;
  std::optional<std::pair<Vec2, Vec2>> smart_select(Vec2 point, const SmartSelectMatcher& matcher) override;
  std::vector<Rect> selection_rects(const Selection& selection) override;

 private:
  struct Entry {
    ElementPtr element;
    bool painted = false;
  };
  std::vector<Entry> children_;
  bool constrain_to_stack_ = false;
};

// Carries a stack position for its child.
class Positioned : public SingleChild {
 public:
  Positioned(ElementPtr child, OffsetPositioning positioning)
      : SingleChild(std::move(child)), positioning_(std::move(positioning)) {}
  const void* metadata(const std::type_info& type) const override {
    return type == typeid(OffsetPositioning) ? &positioning_ : nullptr;
  }

 private:
  OffsetPositioning positioning_;
};

// Draws its child in a new overlay layer without a clip.
class OverlayChild : public SingleChild {
 public:
  explicit OverlayChild(ElementPtr child) : SingleChild(std::move(child)) {}
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
};

}  // namespace kivoui::elements
