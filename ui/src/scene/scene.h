// The output of painting one frame of one window.
//
// Elements add primitives to the current layer while the presenter paints the element tree.
// Layers give the drawing order (every overlay layer above every normal layer; within a list a
// higher index above a lower one) and carry a clip. Each layer indexes the bounds of its
// hit-testable primitives so that, after the frame, an element can ask whether a point is covered
// by something painted in a higher layer. A finished scene is immutable and shared read-only
// between the presenter (hit testing) and the renderer. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "scene/hit_test_index.h"
#include "scene/primitives.h"

namespace kivoui::scene {

enum class LayerList : std::uint64_t { normal = 0, overlay = 1 };

// The list a layer lives in and its index there.
struct ZIndex {
  LayerList list = LayerList::normal;
  std::uint64_t index = 0;

  friend constexpr bool operator==(ZIndex, ZIndex) = default;
  // Drawing order: "a < b" means a is drawn below b.
  friend constexpr bool operator<(ZIndex a, ZIndex b) {
    return a.list != b.list ? a.list < b.list : a.index < b.index;
  }
};

enum class ClipBounds : std::uint8_t {
  same_as_current = 0,
  bounded_by = 1,            // the given rectangle
  bounded_within_current = 2,  // the given rectangle intersected with the current clip
  none = 3,
};

struct Layer {
  std::optional<Rect> clip;
  HitTestIndex hit_test_index;
  std::vector<SceneRect> rects;
  std::vector<SceneImage> images;
  std::vector<Glyph> glyphs;
  std::vector<SceneIcon> icons;
  bool ignored_by_covered_test = false;
};

// Three small settings taken from the application context; only the renderer reads them.
using SceneOptions = std::array<std::uint8_t, 3>;

class Scene {
 public:
  explicit Scene(float scale_factor = 1.0f, SceneOptions options = {});

  float scale_factor() const { return scale_factor_; }
  const SceneOptions& scene_options() const { return scene_options_; }

  ZIndex current_z_index() const { return active_layer_index_stack_.back(); }
  Layer& current_layer();

  void start_layer(ClipBounds clip, Rect rect = {});
  void start_overlay_layer(ClipBounds clip, Rect rect = {});
  // Stops the program when it would pop the last entry.
  void stop_layer();
  std::size_t layer_depth() const { return active_layer_index_stack_.size(); }

  SceneRect& draw_rect_without_hit_recording(Rect bounds);
  SceneRect& draw_rect_with_hit_recording(Rect bounds);
  // The rectangle with each corner that `radii` sets (an unset one keeps the rectangle's).
  static SceneRect rect_with_corner_radius(SceneRect rect, const CornerRadii& radii);
  void draw_image(Rect bounds, SharedBitmap image, float opacity, CornerRadii corner_radius = {});
  void draw_icon(Rect bounds, SharedBitmap asset, float opacity, Color color);
  Glyph& draw_glyph(Vec2 position, GlyphId glyph_id, FontId font_id, float font_size, Color color);
  // Marks the current layer as decoration that never covers anything.
  void set_current_layer_ignored_by_covered_test() { current_layer().ignored_by_covered_test = true; }

  // The painted rectangle clipped by the layer's clip; absent when it lies wholly outside.
  std::optional<Rect> visible_bounds(ZIndex z_index, Vec2 position, Vec2 size) const;
  // Whether a hit-testable primitive of a layer above `z_index` contains the point.
  bool is_covered(ZIndex z_index, Vec2 point) const;

  const std::vector<Layer>& layers() const { return layers_; }
  const std::vector<Layer>& overlay_layers() const { return overlay_layers_; }
  const Layer* layer(ZIndex z_index) const;

  // A copy of the whole content, for painting a pass that may be discarded.
  struct Snapshot {
    std::vector<ZIndex> active_layer_index_stack;
    std::vector<Layer> layers;
    std::vector<Layer> overlay_layers;
    float scale_factor;
    SceneOptions scene_options;
  };
  Snapshot snapshot() const;
  void restore(Snapshot snapshot);

 private:
  Layer make_layer(ClipBounds clip, Rect rect);
  Layer& layer_at(ZIndex z_index);

  std::vector<ZIndex> active_layer_index_stack_;
  std::vector<Layer> layers_;
  std::vector<Layer> overlay_layers_;
  float scale_factor_;
  SceneOptions scene_options_;
};

}  // namespace kivoui::scene
