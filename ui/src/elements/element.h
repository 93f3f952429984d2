// The interface of everything a view renders.
//
// Each frame the presenter lays the tree out within a constraint, runs an after-layout pass,
// paints it into the window's scene and then routes input events into the painted tree.
// Elements are rebuilt at every render; an element stores its size in `layout` and its origin and
// z-index in `paint`, and event dispatch relies on the values of the last paint. A wrapper of one
// child forwards the operations it does not change and offers events to the child first.
// UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <typeinfo>

#include "core/geometry.h"
#include "event/event.h"
#include "scene/scene.h"

namespace kivoui::core {
class AppContext;
}

namespace kivoui::presenter {
class LayoutContext;
class AfterLayoutContext;
class PaintContext;
class EventContext;
}  // namespace kivoui::presenter

namespace kivoui::elements {

using core::AppContext;
using event::Event;
using presenter::AfterLayoutContext;
using presenter::EventContext;
using presenter::LayoutContext;
using presenter::PaintContext;
using scene::ZIndex;

struct SizeConstraint {
  Vec2 min;
  Vec2 max;

  static SizeConstraint strict(Vec2 size) { return {size, size}; }
  static SizeConstraint loose(Vec2 max) { return {{0, 0}, max}; }
  static SizeConstraint unbounded() { return {{0, 0}, {infinity, infinity}}; }
  friend bool operator==(const SizeConstraint&, const SizeConstraint&) = default;
};

// Where an element was painted: the z-index current during its paint and its origin.
struct ElementOrigin {
  ZIndex z_index;
  Vec2 position;
};

class SelectableElement;

class Element {
 public:
  virtual ~Element() = default;

  virtual Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) = 0;
  virtual void after_layout(AfterLayoutContext& ctx, const AppContext& app) = 0;
  virtual void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) = 0;
  virtual std::optional<Vec2> size() const = 0;
  virtual std::optional<ElementOrigin> origin() const = 0;
  virtual std::optional<ZIndex> z_index() const {
    auto o = origin();
    return o ? std::optional(o->z_index) : std::nullopt;
  }
  virtual std::optional<Rect> bounds() const {
    auto o = origin();
    auto s = size();
    if (!o || !s) return std::nullopt;
    return Rect::from_origin_size(o->position, *s);
  }
  // Data a parent looks for by type (flex factors, stack positions); null when absent.
  virtual const void* metadata(const std::type_info&) const { return nullptr; }
  virtual SelectableElement* as_selectable() { return nullptr; }
  virtual bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) = 0;

  template <class T>
  const T* metadata_of() const { return static_cast<const T*>(metadata(typeid(T))); }
};

using ElementPtr = std::unique_ptr<Element>;

// Storage of the size and origin that most elements record.
class ElementBase : public Element {
 public:
  void after_layout(AfterLayoutContext&, const AppContext&) override {}
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event&, EventContext&, const AppContext&) override { return false; }

 protected:
  void record_origin(const scene::Scene& scene, Vec2 position) { origin_ = ElementOrigin{scene.current_z_index(), position}; }
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

// A wrapper of one child that forwards every operation it does not change.
class SingleChild : public Element {
 public:
  explicit SingleChild(ElementPtr child) : child_(std::move(child)) {}

  Vec2 layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) override {
    return child_->layout(c, ctx, app);
  }
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override { child_->after_layout(ctx, app); }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override { child_->paint(origin, ctx, app); }
  std::optional<Vec2> size() const override { return child_->size(); }
  std::optional<ElementOrigin> origin() const override { return child_->origin(); }
  std::optional<ZIndex> z_index() const override { return child_->z_index(); }
  std::optional<Rect> bounds() const override { return child_->bounds(); }
  SelectableElement* as_selectable() override { return child_->as_selectable(); }
  bool dispatch_event(const Event& e, EventContext& ctx, const AppContext& app) override {
    return child_->dispatch_event(e, ctx, app);
  }

  Element& child() { return *child_; }
  const Element& child() const { return *child_; }

 protected:
  ElementPtr child_;
};

// Per-axis max of the two sizes treating NaN as absent.
inline float not_nan_or(float value, float fallback) { return std::isnan(value) ? fallback : value; }

}  // namespace kivoui::elements
