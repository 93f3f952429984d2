// Records where its child was painted under a position id (tooltips and popovers anchor to it;
// scrollables bring it into view). A transient position disappears when the next frame starts
// unless it is saved again.
#pragma once

#include <string>

#include "elements/element.h"

namespace kivoui::elements {

class SavePosition : public SingleChild {
 public:
  SavePosition(ElementPtr child, std::string position_id, bool transient = false)
      : SingleChild(std::move(child)), position_id_(std::move(position_id)), transient_(transient) {}

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

 private:
  std::string position_id_;
  bool transient_;
};

}  // namespace kivoui::elements
