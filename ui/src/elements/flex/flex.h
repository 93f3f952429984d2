// Lays children out in one row or column. Inflexible children take what they want; flexible
// ones (parent data `FlexParentData`) share what is left by their factors, in order, each later
// child sharing what the earlier ones left over.
#pragma once

#include <vector>

#include "elements/element.h"
#include "elements/selection.h"

namespace kivoui::elements {

enum class MainAxisSize { Min, Max };
enum class CrossAxisAlignment : std::uint8_t { Center = 0, Start = 1, End = 2, Stretch = 3 };
enum class MainAxisAlignment : std::uint8_t { Start = 0, SpaceBetween = 1, SpaceEvenly = 2, Center = 3, End = 4 };
enum class FlexFit : std::uint8_t { Tight = 0, Loose = 1 };

// What makes a child flexible: its factor and whether it must fill its share.
struct FlexParentData {
  float flex = 1;
  FlexFit fit = FlexFit::Tight;
};

// (leading offset, spacing) along the main axis for `n` children and `free` space.
std::pair<float, float> main_axis_offsets(MainAxisAlignment alignment, float free, std::size_t n);

class Flex : public Element, public SelectableElement {
 public:
  explicit Flex(Axis axis) : axis_(axis) {}
  static Flex row() { return Flex(Axis::horizontal); }
  static Flex column() { return Flex(Axis::vertical); }

  Flex& child(ElementPtr e) { children_.push_back(std::move(e)); return *this; }
  Flex& reverse(bool on = true) { reverse_ = on; return *this; }
  Flex& main_axis_size(MainAxisSize s) { main_axis_size_ = s; return *this; }
  Flex& constrain_main_to_max(bool on = true) { constrain_main_to_max_ = on; return *this; }
  Flex& cross_axis_alignment(CrossAxisAlignment a) { cross_axis_alignment_ = a; return *this; }
  Flex& main_axis_alignment(MainAxisAlignment a) { main_axis_alignment_ = a; return *this; }
  ElementPtr finish() { return std::make_unique<Flex>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  SelectableElement* as_selectable() override { return this; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  // Selection: the children's fragments joined by "\n" (vertical) or " " (horizontal); the other
  // operations combine the children's answers.
  std::optional<std::vector<SelectedFragment>> selected_text(Vec2 start, Vec2 end, bool linear) override;
  std::optional<Vec2> snap_selection_point(Vec2 point, bool is_start, SelectionUnit unit,
                                           const WordBoundaryPolicy& policy) override;
  PointOrder order_points(Vec2 a, Vec2 b) override;
  std::optional<std::pair<Vec2, Vec2>> smart_select(Vec2 point, const SmartSelectMatcher& matcher) override;
  std::vector<Rect> selection_rects(const Selection& selection) override;

 private:
  Axis axis_;
  std::vector<ElementPtr> children_;
  bool reverse_ = false;
  MainAxisSize main_axis_size_ = MainAxisSize::Min;
  bool constrain_main_to_max_ = false;
  CrossAxisAlignment cross_axis_alignment_ = CrossAxisAlignment::Start;
  MainAxisAlignment main_axis_alignment_ = MainAxisAlignment::Start;
  std::optional<Vec2> size_;
  float leading_offset_ = 0;
  float spacing_ = 0;
  bool laid_out_ = false;
  std::optional<ElementOrigin> origin_;
};

// Carries the flex parameters of its child for the flex layout.
class FlexItem : public SingleChild {
 public:
  FlexItem(ElementPtr child, float flex, bool fill = true)
      : SingleChild(std::move(child)), data_{flex, fill ? FlexFit::Tight : FlexFit::Loose} {}
  const void* metadata(const std::type_info& type) const override {
    return type == typeid(FlexParentData) ? &data_ : nullptr;
  }

 private:
  FlexParentData data_;
};

}  // namespace kivoui::elements
