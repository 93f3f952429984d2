/*
 * Records one frame's primitives into layers held in two lists, normal and overlay. A stack of
 * list-and-index pairs names the open layers, and its top decides where drawing goes. Starting a
 * layer appends to a list and pushes its index; stopping one only pops the stack, so the content
 * stays. Afterwards the lists serve queries for visibility and coverage.
 */
#include "scene/scene.h"

#include <string>

#include "fatal.h"

namespace kivoui::scene {

namespace {

// Rectangles that only touch along an edge do not overlap.
std::optional<Rect> overlap(const Rect& a, const Rect& b) {
  if (!a.intersects(b)) return std::nullopt;
  return a.intersection(b);
}

}  // namespace

// Starts with one unclipped normal layer and a stack entry for it, so there is a current layer
// from the outset.
Scene::Scene(float scale_factor, SceneOptions options)
    : active_layer_index_stack_{ZIndex{}}, layers_(1), scale_factor_(scale_factor), scene_options_(options) {}

Layer& Scene::layer_at(ZIndex z) {
  auto& list = z.list == LayerList::overlay ? overlay_layers_ : layers_;
  // A bad index here ends the program, while the public `layer` returns null for it.
  if (z.index >= list.size()) [[unlikely]] {
    kivo::fatal("index out of bounds: the len is " + std::to_string(list.size()) + " but the index is " +
                std::to_string(z.index));
  }
  return list[z.index];
}

const Layer* Scene::layer(ZIndex z) const {
  const auto& list = z.list == LayerList::overlay ? overlay_layers_ : layers_;
  return z.index < list.size() ? &list[z.index] : nullptr;
}

Layer& Scene::current_layer() { return layer_at(current_z_index()); }

// Must run before the new layer is pushed, since it reads the clip of the layer that is still
// current.
Layer Scene::make_layer(ClipBounds clip, Rect rect) {
  Layer layer;
  const std::optional<Rect>& current = current_layer().clip;
  switch (clip) {
    case ClipBounds::same_as_current: layer.clip = current; break;
    case ClipBounds::bounded_by: layer.clip = rect; break;
    case ClipBounds::bounded_within_current:
      // Without an overlap the clip becomes a default `Rect`, not an absent one, because an absent
      // clip means unclipped.
      layer.clip = current ? overlap(rect, *current).value_or(Rect{}) : rect;
      break;
    case ClipBounds::none: break;
  }
  return layer;
}

void Scene::start_layer(ClipBounds clip, Rect rect) {
  Layer layer = make_layer(clip, rect);
  // A layer started inside an overlay joins the overlay list too, so it stays above the normal
  // layers.
  LayerList list = current_z_index().list;
  auto& target = list == LayerList::overlay ? overlay_layers_ : layers_;
  // Growing the list may move its layers, so don't keep a `Layer` reference across this call.
  target.push_back(std::move(layer));
  active_layer_index_stack_.push_back(ZIndex{list, target.size() - 1});
}

void Scene::start_overlay_layer(ClipBounds clip, Rect rect) {
  overlay_layers_.push_back(make_layer(clip, rect));
  active_layer_index_stack_.push_back(ZIndex{LayerList::overlay, overlay_layers_.size() - 1});
}

// Drawing resumes in the enclosing layer, which still lies below the one just closed. A layer
// started next gets a fresh, higher index.
void Scene::stop_layer() {
  if (active_layer_index_stack_.size() <= 1) [[unlikely]] {
    kivo::fatal("popped the last layer from active_layer_index_stack");
  }
  active_layer_index_stack_.pop_back();
}

SceneRect& Scene::draw_rect_without_hit_recording(Rect bounds) {
  auto& rects = current_layer().rects;
  SceneRect& rect = rects.emplace_back();
  rect.bounds = bounds;
  // The reference lets the caller finish styling the rectangle; the next rectangle added to this
  // layer may invalidate it.
  return rect;
}

SceneRect& Scene::draw_rect_with_hit_recording(Rect bounds) {
  current_layer().hit_test_index.insert(bounds);
  return draw_rect_without_hit_recording(bounds);
}

void Scene::draw_image(Rect bounds, SharedBitmap image, float opacity, CornerRadii corner_radius) {
  Layer& layer = current_layer();
  layer.hit_test_index.insert(bounds);
  layer.images.push_back(SceneImage{corner_radius, bounds, std::move(image), opacity});
}

void Scene::draw_icon(Rect bounds, SharedBitmap asset, float opacity, Color color) {
  Layer& layer = current_layer();
  layer.hit_test_index.insert(bounds);
  layer.icons.push_back(SceneIcon{bounds, std::move(asset), opacity, color});
}

Glyph& Scene::draw_glyph(Vec2 position, GlyphId glyph_id, FontId font_id, float font_size, Color color) {
  auto& glyphs = current_layer().glyphs;
  glyphs.push_back(Glyph{GlyphKey{glyph_id, font_id, font_size}, position, color, std::nullopt});
  return glyphs.back();
}

std::optional<Rect> Scene::visible_bounds(ZIndex z, Vec2 position, Vec2 size) const {
  Rect rect = Rect::from_origin_size(position, size);
  const Layer* l = layer(z);
  // An unknown layer is treated like an unclipped one: the rectangle comes back whole.
  if (!l || !l->clip) return rect;
  return overlap(rect, *l->clip);
}

SceneRect Scene::rect_with_corner_radius(SceneRect rect, const CornerRadii& radii) {
  for (std::size_t i = 0; i < radii.size(); ++i)
    if (radii[i].kind != CornerRadius::Kind::unset) rect.corner_radius[i] = radii[i];
  return rect;
}

// For normal layer 1 of 4 this tests normal layers 2 and 3, then every overlay. For overlay 0 it
// starts at overlay 1 and skips the normal list. The layer's own primitives never count.
bool Scene::is_covered(ZIndex z, Vec2 point) const {
  auto covers = [&](const Layer& l) { return !l.ignored_by_covered_test && l.hit_test_index.contains_point(point); };
  std::size_t first_overlay = 0;
  if (z.list == LayerList::normal) {
    for (std::size_t i = z.index + 1; i < layers_.size(); ++i)
      if (covers(layers_[i])) return true;
  } else {
    first_overlay = z.index + 1;
  }
  for (std::size_t i = first_overlay; i < overlay_layers_.size(); ++i)
    if (covers(overlay_layers_[i])) return true;
  return false;
}

Scene::Snapshot Scene::snapshot() const {
  return {active_layer_index_stack_, layers_, overlay_layers_, scale_factor_, scene_options_};
}

// The stack holds indices into both lists, so all three are replaced together.
void Scene::restore(Snapshot s) {
  active_layer_index_stack_ = std::move(s.active_layer_index_stack);
  layers_ = std::move(s.layers);
  overlay_layers_ = std::move(s.overlay_layers);
  scale_factor_ = s.scale_factor;
  scene_options_ = s.scene_options;
}

}  // namespace kivoui::scene
