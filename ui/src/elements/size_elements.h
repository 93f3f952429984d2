// Small layout wrappers: a minimum size with the child centred, and a switch between
// alternative children by the space offered.
#pragma once

#include <vector>

#include "elements/element.h"

namespace kivoui::elements {

// At least as large as the incoming minimum; the child only as large as it wants, centred.
class MinSize : public SingleChild {
 public:
  explicit MinSize(ElementPtr child) : SingleChild(std::move(child)) {}
  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<Rect> bounds() const override { return Element::bounds(); }

 private:
  std::optional<Vec2> size_;
};

// Lays its child out within the incoming constraint narrowed to its own (min = max fixes a size).
class ConstrainedBox : public SingleChild {
 public:
  ConstrainedBox(ElementPtr child, SizeConstraint constraint) : SingleChild(std::move(child)), constraint_(constraint) {}
  // The maxima win over the minima: a box narrower than the incoming minimum stays narrow.
  Vec2 layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) override {
    const Vec2 max = c.max.min(constraint_.max);
    const Vec2 min = c.min.max(constraint_.min).min(max);
    return child_->layout({min, max}, ctx, app);
  }

 private:
  SizeConstraint constraint_;
};

// Shows the first child whose condition holds for the maximum offered, else the default child.
class SizeConstraintSwitch : public Element {
 public:
  struct Condition {
    enum class Kind : std::uint8_t { MaxWidthBelow = 0, MaxHeightBelow = 1, MaxSizeBelow = 2 };
    Kind kind;
    Vec2 limit;
    bool holds(Vec2 max) const;
  };

  explicit SizeConstraintSwitch(ElementPtr default_child) : default_child_(std::move(default_child)) {}
  SizeConstraintSwitch& when(Condition condition, ElementPtr child) {
    cases_.emplace_back(condition, std::move(child));
    return *this;
  }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override { chosen().after_layout(ctx, app); }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override { chosen().paint(origin, ctx, app); }
  std::optional<Vec2> size() const override { return chosen().size(); }
  std::optional<ElementOrigin> origin() const override { return chosen().origin(); }
  bool dispatch_event(const Event& e, EventContext& ctx, const AppContext& app) override {
    return chosen().dispatch_event(e, ctx, app);
  }
  std::optional<std::size_t> chosen_case() const { return chosen_; }
  int evaluations() const { return evaluations_; }

 private:
  Element& chosen() const;

  std::vector<std::pair<Condition, ElementPtr>> cases_;
  ElementPtr default_child_;
  std::optional<std::size_t> chosen_;
  std::optional<SizeConstraint> cached_for_;
  int evaluations_ = 0;
};

}  // namespace kivoui::elements
