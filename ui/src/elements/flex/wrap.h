// Lays children out in lines that break when the main axis is full.
#pragma once

#include <vector>

#include "elements/flex/flex.h"

namespace kivoui::elements {

// Parent data that makes a wrap child fill the rest of its line.
struct WrapFill {
  // The least main-axis room the child accepts; with less left, layout closes the line before
  // placing it.
  float min_main = 0;
  // When false, the child is measured with an unbounded main axis like one without this data.
  bool enabled = true;
};

// Built by chaining the setters and then calling finish(). The calls must follow the order layout,
// paint, dispatch_event, since each reads what the one before it recorded.
class Wrap : public ElementBase {
 public:
  explicit Wrap(Axis axis) : axis_(axis) {}
  static Wrap row() { return Wrap(Axis::horizontal); }

  Wrap& child(ElementPtr e) { children_.push_back({std::move(e)}); return *this; }
  Wrap& reverse(bool on = true) { reverse_ = on; return *this; }
  Wrap& fill_main_axis(bool on = true) { fill_main_axis_ = on; return *this; }
  Wrap& run_spacing(float s) { run_spacing_ = s; return *this; }
  Wrap& cross_axis_alignment(CrossAxisAlignment a) { cross_axis_alignment_ = a; return *this; }
  Wrap& main_axis_alignment(MainAxisAlignment a) { main_axis_alignment_ = a; return *this; }
  // Moves the children and settings into the heap copy, so the builder must not be used
  // afterwards.
  ElementPtr finish() { return std::make_unique<Wrap>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  struct Line {
    float spacing = 0;
    float leading_offset = 0;
    // Lines store no child index: a line's children are the next `count` ones after those of the
    // earlier lines.
    std::size_t count = 0;
    float cross_size = 0;
    // Children, leading offset and the spacing between children; the widest line sets the main
    // size unless fill_main_axis_ is on.
    float main_extent = 0;
  };
  const std::vector<Line>& lines() const { return lines_; }
  // The index is not checked, so it must be below the number of children added.
  bool is_painted(std::size_t child) const { return children_[child].painted; }

 private:
  struct Entry {
    ElementPtr element;
    bool laid_out = false;
    bool painted = false;
  };
  Axis axis_;
  std::vector<Entry> children_;
  bool reverse_ = false;
  bool fill_main_axis_ = false;
  // Lies between neighbouring lines only, not before the first or after the last.
  float run_spacing_ = 0;
  CrossAxisAlignment cross_axis_alignment_ = CrossAxisAlignment::Start;
  MainAxisAlignment main_axis_alignment_ = MainAxisAlignment::Start;
  std::vector<Line> lines_;
};

}  // namespace kivoui::elements

namespace kivoui::elements {

// Marks its child as one that fills the rest of its wrap line.
class WrapFillItem : public SingleChild {
 public:
  WrapFillItem(ElementPtr child, float min_main) : SingleChild(std::move(child)), data_{min_main, true} {}
  // The pointer refers into this item, so it is valid only while the item lives.
  const void* metadata(const std::type_info& type) const override {
    return type == typeid(WrapFill) ? &data_ : nullptr;
  }

 private:
  WrapFill data_;
};

}  // namespace kivoui::elements
