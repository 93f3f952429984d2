// Marks its child as a place something dragged may be dropped on: after the child is painted,
// its bounds are registered for the frame with the application's value that names the target
// (a tab bar, a pane). A `Draggable` looks the registrations up while it is dragged. A child
// without bounds (not painted) registers nothing. Takes no part in text selection.
#pragma once

#include <memory>

#include "core/any_box.h"
#include "elements/element.h"

namespace kivoui::elements {

class DropTarget : public SingleChild {
 public:
  DropTarget(ElementPtr child, std::shared_ptr<AnyBox> data) : SingleChild(std::move(child)), data_(std::move(data)) {}

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  SelectableElement* as_selectable() override { return nullptr; }

  const std::shared_ptr<AnyBox>& data() const { return data_; }

 private:
  std::shared_ptr<AnyBox> data_;
};

}  // namespace kivoui::elements
