// The underlay behind a popup: a click on it, beside the popup, calls the dismiss handler.
// The click still counts as not handled, so elements below may react too.
#pragma once

#include <functional>

#include "elements/element.h"

namespace kivoui::elements {

class Dismiss : public SingleChild {
 public:
  using Handler = std::function<void(EventContext&, const AppContext&)>;

  explicit Dismiss(ElementPtr child, Handler on_dismiss = {}, bool cover_window = false)
      : SingleChild(std::move(child)), on_dismiss_(std::move(on_dismiss)), cover_window_(cover_window) {}

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<ElementOrigin> origin() const override { return origin_; }
  std::optional<ZIndex> z_index() const override { return Element::z_index(); }
  std::optional<Rect> bounds() const override { return Element::bounds(); }
  SelectableElement* as_selectable() override { return nullptr; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

 private:
  Handler on_dismiss_;
  bool cover_window_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
