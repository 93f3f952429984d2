// The one-axis scroll bar that both scrollables draw: its look, the builder options that set it,
// the geometry of the last paint, and the thumb-drag, track-click and hover handling.
#pragma once

#include <functional>
#include <optional>

#include "elements/scroll/scroll_state.h"

namespace kivoui::elements {

struct ScrollBarLook {
  float padding_start = 0;
  float padding_end = 0;
  bool hidden = false;
  bool overlay = false;  // drawn over the content instead of beside it
  scene::Fill thumb_hover_fill;
  scene::Fill thumb_active_fill;
  scene::Fill track_fill;

  // The bar's extent across the axis.
  float thickness() const { return padding_start + padding_end + (hidden ? 0 : scrollbar_thickness); }
};

// The builder options of a scrollable `Self`.
template <class Self>
class ScrollBarOptions {
 public:
  Self& with_padding(float start, float end) {
    look_.padding_start = start;
    look_.padding_end = end;
    return self();
  }
  Self& hidden_scrollbar(bool on = true) {
    look_.hidden = on;
    return self();
  }
  Self& overlay_scrollbar(bool on = true) {
    look_.overlay = on;
    return self();
  }
  Self& with_fills(scene::Fill thumb_hover, scene::Fill thumb_active, scene::Fill track) {
    look_.thumb_hover_fill = std::move(thumb_hover);
    look_.thumb_active_fill = std::move(thumb_active);
    look_.track_fill = std::move(track);
    return self();
  }

 protected:
  ScrollBarLook look_;

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// What the last layout and paint left of the bar, and the input handling that relies on it.
class ScrollBar {
 public:
  // From the after-layout pass.
  void set_ratios(const ScrollData& data, float viewport_length);
  // Paints the thumb along `track`, over `length` of it; an empty thumb when all content shows.
  // A hovered thumb gets the active fill, a hovered content the hover fill.
  void paint_thumb(scene::Scene& scene, const ScrollBarLook& look, Axis axis, Rect track, float length,
                   bool thumb_hovered, bool content_hovered);
  // The topmost layer at the end of the paint: events under a higher one are covered.
  void record_topmost(const scene::Scene& scene);

  // Thumb press, track click, drag, release and hover; none for events the bar does not take.
  // `scroll_by_drag(from, to)` scrolls by a pointer movement along the axis. Needs painted bounds.
  std::optional<bool> dispatch_pointer(const Event& event, Axis axis, bool covered, ScrollbarState& state,
                                       std::optional<Rect> content, const std::function<void(float, float)>& scroll_by_drag,
                                       EventContext& ctx) const;

  std::optional<float> thumb_ratio, position_ratio;
  std::optional<Rect> track_bounds, thumb_bounds;
  std::optional<ZIndex> topmost;
};

}  // namespace kivoui::elements
