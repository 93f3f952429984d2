// Paints its child inside a scene layer clipped to its bounds; a child whose bounds lie outside
// the current clip is not painted and gets no events.
#pragma once

#include "elements/element.h"

namespace kivoui::elements {

class Clipped : public SingleChild {
 public:
  explicit Clipped(ElementPtr child, std::optional<Vec2> size = std::nullopt)
      : SingleChild(std::move(child)), fixed_size_(size) {}

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return fixed_size_ ? fixed_size_ : child_->size(); }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  std::optional<ZIndex> z_index() const override { return Element::z_index(); }
  std::optional<Rect> bounds() const override { return Element::bounds(); }
  const void* metadata(const std::type_info& type) const override { return child_->metadata(type); }
  SelectableElement* as_selectable() override { return nullptr; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override {
    return child_->origin() && child_->dispatch_event(event, ctx, app);
  }

 private:
  std::optional<Vec2> fixed_size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
