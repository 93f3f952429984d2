// A wrapper around the terminal's content that turns file drags and drops over it into the view's
// drop actions: files dropped inside give their paths, a drag moving in or out shows or hides the
// drop target. Everything else is the child's. UI thread, in the event pass.
#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "elements/element.h"

namespace kivo::terminal::view {

namespace file_drop {
struct InsertPaths {
  std::vector<std::string> paths = {};
  bool operator==(const InsertPaths&) const = default;
};
struct StartFileDropTarget {
  bool operator==(const StartFileDropTarget&) const = default;
};
struct StopFileDropTarget {
  bool operator==(const StopFileDropTarget&) const = default;
};
}  // namespace file_drop
using FileDropAction = std::variant<file_drop::InsertPaths, file_drop::StartFileDropTarget, file_drop::StopFileDropTarget>;

class FileDropTarget final : public kivoui::elements::SingleChild {
 public:
  // Hands an action to the view (the caller dispatches it as its own typed action).
  using Dispatch = std::function<void(kivoui::elements::EventContext&, FileDropAction)>;

  FileDropTarget(kivoui::elements::ElementPtr child, Dispatch dispatch)
      : SingleChild(std::move(child)), dispatch_(std::move(dispatch)) {}

  bool dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                      const kivoui::elements::AppContext& app) override;

 private:
  Dispatch dispatch_;
};

}  // namespace kivo::terminal::view
