/*
 * Turns scroll data into a thumb and pointer input back into scrolling. set_ratios runs after
 * layout, paint_thumb turns the ratios into a rectangle, and dispatch_pointer tests the pointer
 * against that rectangle and the track set by the owner. Drag and hover state live in the
 * ScrollbarState passed in, not here, and the owner does the scrolling through a callback.
 */
#include "elements/scroll/scroll_bar.h"

#include "presenter/contexts.h"

namespace kivoui::elements {

void ScrollBar::set_ratios(const ScrollData& d, float viewport_length) {
  thumb_ratio = thumb_size_ratio(d, viewport_length);
  // This is the share of the scrollable range already passed: offset 150 with 500 in total and 200
  // visible gives 0.5.
  position_ratio = d.scroll_start / (d.total_size - d.visible_px);
}

void ScrollBar::paint_thumb(scene::Scene& scene, const ScrollBarLook& look, Axis axis, Rect track, float length,
                            bool thumb_hovered, bool content_hovered) {
  float ratio = thumb_ratio.value_or(1);
  if (ratio >= 1) {
    // An empty rectangle instead of none, because dispatch_pointer dereferences thumb_bounds.
    thumb_bounds = Rect{};
    return;
  }
  float thumb_length = ratio * length;
  // The thumb travels over what its own length leaves free: with length 200, ratio 0.25 and
  // position 0.5, a thumb of 50 starts at 75.
  float at = position_ratio.value_or(0) * std::max(length - thumb_length, 0.0f);
  Rect thumb = Rect::from_origin_size(track.min + from_axes(axis, at, look.padding_start),
                                      from_axes(axis, thumb_length, look.hidden ? 0 : scrollbar_thickness));
  thumb_bounds = thumb;
  scene::SceneRect& r = scene.draw_rect_with_hit_recording(thumb);
  if (thumb_hovered) {
    r.background = look.thumb_active_fill;
  } else if (content_hovered) {
    r.background = look.thumb_hover_fill;
  }
  r.with_corner_radius(scene::CornerRadius::percentage(50));
}

void ScrollBar::record_topmost(const scene::Scene& scene) {
  ZIndex current = scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? scene.overlay_layers() : scene.layers();
  // Takes the last layer in the list, not the current one, so layers the content opened there do
  // not count as covering the bar.
  topmost = ZIndex{current.list, list.size() - 1};
}

std::optional<bool> ScrollBar::dispatch_pointer(const Event& event, Axis axis, bool covered, ScrollbarState& state,
                                                std::optional<Rect> content,
                                                const std::function<void(float, float)>& scroll_by_drag,
                                                EventContext& ctx) const {
  if (const auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    if (covered) return std::nullopt;
    if (!thumb_bounds->is_empty() && contains_inclusive(*thumb_bounds, down->position)) {
      // A press on the thumb just marks the start; scrolling begins with the first drag event.
      state.set_drag_start(along(down->position, axis));
      return true;
    }
    if (!track_bounds || !contains_inclusive(*track_bounds, down->position)) return std::nullopt;
    // A track click acts as a drag of the thumb's centre to the pointer.
    float centre = along(thumb_bounds->min, axis) + along(thumb_bounds->size(), axis) * 0.5f;
    scroll_by_drag(centre, along(down->position, axis));
    return true;
  }
  if (std::holds_alternative<event::LeftMouseUp>(event)) {
    // Being covered is not checked here, so a drag ends wherever the button is released.
    if (!state.drag_start()) return std::nullopt;
    state.set_drag_start(std::nullopt);
    return true;
  }
  if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event)) {
    auto start = state.drag_start();
    if (!start) return std::nullopt;
    float next = along(dragged->position, axis);
    // The start follows the pointer, so each event scrolls by its own step: 100 to 110 to 125
    // gives 10, then 15.
    state.set_drag_start(next);
    scroll_by_drag(*start, next);
    return true;
  }
  if (const auto* moved = std::get_if<event::MouseMoved>(&event)) {
    // Hover state stays frozen during a drag, even when the pointer leaves the thumb.
    if (state.drag_start()) return std::nullopt;
    bool thumb = !covered && !thumb_bounds->is_empty() && contains_inclusive(*thumb_bounds, moved->position);
    bool hovered = !covered && content && contains_inclusive(*content, moved->position);
    // Notifies on a change alone, not on every pointer move.
    if (thumb != state.thumb_hovered() || hovered != state.hovered()) {
      state.set_thumb_hovered(thumb);
      state.set_hovered(hovered);
      ctx.notify();
    }
    // Over the thumb the move is taken; elsewhere the child decides.
    return thumb ? std::optional(true) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kivoui::elements
