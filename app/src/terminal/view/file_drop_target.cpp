/*
 * Passes each event to the wrapped child first, then translates file drags and drops into actions
 * handed to the dispatch callback. Positions are tested against the child's painted bounds and
 * against whatever is drawn above it. The wrapper keeps no drag state of its own, so repeated drag
 * events inside the bounds dispatch the start action again.
 */
#include "terminal/view/file_drop_target.h"

#include "presenter/contexts.h"

namespace kivo::terminal::view {
namespace {

// Borders included: a drop on the last pixel still counts.
bool inside(const kivoui::Rect& rect, kivoui::Vec2 p) {
  return p.x >= rect.min.x && p.x <= rect.max.x && p.y >= rect.min.y && p.y <= rect.max.y;
}

}  // namespace

bool FileDropTarget::dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                                    const kivoui::elements::AppContext& app) {
  namespace ev = kivoui::event;
  const bool child_handled = child().dispatch_event(event, ctx, app);
  const auto origin = child().origin();
  // Without an origin there is no z-index to test cover against, so the event is reported
  // unhandled whatever the child returned.
  if (!origin) return false;
  if (child_handled) return true;
  const auto bounds = child().bounds();
  // Something drawn over the content takes positioned events itself.
  auto covered = [&](kivoui::Vec2 at) { return ctx.is_covered(origin->z_index, at); };

  // An exit has no location to test, so it stops the drop target without the cover check.
  if (std::holds_alternative<ev::DragFileExit>(event)) {
    dispatch_(ctx, file_drop::StopFileDropTarget{});
    return true;
  }
  if (const auto* drag = std::get_if<ev::DragFiles>(&event)) {
    if (covered(drag->location)) return false;
    if (bounds && inside(*bounds, drag->location)) {
      dispatch_(ctx, file_drop::StartFileDropTarget{});
    } else {
      dispatch_(ctx, file_drop::StopFileDropTarget{});
    }
    return true;
  }
  if (const auto* drop = std::get_if<ev::DragAndDropFiles>(&event)) {
    if (covered(drop->location)) return false;
    // A drop outside the bounds, or one without paths, is consumed but inserts nothing.
    if (!bounds || !inside(*bounds, drop->location) || drop->paths.empty()) return true;
    dispatch_(ctx, file_drop::InsertPaths{drop->paths});
    return true;
  }
  return false;
}

}  // namespace kivo::terminal::view
