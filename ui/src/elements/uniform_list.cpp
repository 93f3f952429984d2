/*
 * Measures one sample row, takes its height for the whole list, and then builds just the rows
 * around the scroll offset. Painting and event handling rely on what layout leaves behind (size,
 * rows, largest offset), and wheel handling also needs the origin and layer recorded by paint, so
 * the order is layout, paint, events. The offset lives in the state shared with the owning view;
 * scrolling changes it there and notifies, and the next layout picks the rows to match.
 */
#include "elements/uniform_list.h"

#include <cmath>

#include "core/app_context.h"
#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

std::optional<ViewKey> UniformList::live_owner(const AppContext& app) const {
  return app.has_view(owner_.window, owner_.view) ? std::optional(owner_) : std::nullopt;
}

Vec2 UniformList::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  if (std::isinf(c.max.y)) kivo::fatal("not implemented: UniformList does not support being rendered with an unconstrained height");
  auto owner = live_owner(app);
  // Without rows, or once the owning view is gone, there is nothing to build.
  std::vector<ElementPtr> sample = item_count_ > 0 && owner ? build_(owner, {0, 1}, app) : std::vector<ElementPtr>{};
  if (sample.empty()) {
    items_.clear();
    size_ = c.max;
    return *size_;
  }
  // The sample gets the full width and unlimited height, so it reports its natural height; the
  // rows built below are then forced to exactly that height.
  float item_height = sample[0]->layout({{c.max.x, 0}, {c.max.x, infinity}}, ctx, app).y;
  item_height_ = item_height;
  const double count = static_cast<double>(item_count_);
  double h = c.max.y;
  if (h > count * item_height) h = std::max<double>(c.min.y, count * item_height);
  const double rows_visible = item_height > 0 ? h / item_height : 0;

  // The callback runs under the state's non-recursive mutex, so it must not call the state's other
  // methods. The rows are built after it returns, when their builder may use the state again.
  double scroll_top = state_.with([&](double& top, std::optional<std::size_t>& scroll_to) {
    double limit = std::max(count - rows_visible, 0.0);
    // A NaN offset fails every comparison, so it needs its own test to be reset.
    if (top > limit || std::isnan(top)) top = limit;
    if (scroll_to) {
      double r = static_cast<double>(*scroll_to);
      scroll_to.reset();
      if (top > r) {
        top = r;
      } else if (r + 1 > top + rows_visible) {
        // Moves just far enough to put the row's lower edge at the bottom. With 5.5 rows visible
        // and top 10, a request for row 20 gives 21 - 5.5 = 15.5.
        top = r + 1 - rows_visible;
      }
    }
    return top;
  });

  double first = std::isnan(scroll_top) || scroll_top < 0 ? 0 : std::floor(scroll_top);
  std::size_t start = first >= count ? item_count_ : static_cast<std::size_t>(first);
  // The extra row covers an offset that falls inside a row. With top 10.7 and 5.5 rows visible,
  // the view ends at 16.2; start is 10 and end 10 + 6 + 1 = 17, so row 16 is built too.
  std::size_t end = std::min(item_count_, start + static_cast<std::size_t>(std::ceil(rows_visible)) + 1);
  range_ = {start, end};
  if (visible_sender_ && !visible_sender_->send(range_)) kivo::fatal("unable to send visible_items");
  items_.clear();
  items_ = build_(owner, range_, app);
  // Negative when the rows do not fill the height, which is why the scrolling code raises it to
  // zero before clamping.
  scroll_max_ = count - rows_visible;
  for (ElementPtr& row : items_) row->layout(SizeConstraint::strict({c.max.x, item_height}), ctx, app);
  size_ = Vec2{c.max.x, static_cast<float>(h)};
  return *size_;
}

void UniformList::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  for (ElementPtr& row : items_) row->after_layout(ctx, app);
}

void UniformList::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) kivo::fatal("Size must be set during layout");
  ctx.scene.start_layer(scene::ClipBounds::bounded_by, Rect::from_origin_size(origin, *size_));
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  if (!items_.empty()) {
    auto first = items_[0]->size();
    if (!first) kivo::fatal("Size must be set during layout");
    double top = state_.scroll_top();
    float row_height = first->y;
    // Shifts the first row up by the hidden part of it: top 10.7 with 20-pixel rows starts
    // painting 14 pixels above the origin, and the clip layer cuts that off.
    Vec2 at = origin - Vec2{0, static_cast<float>((top - std::trunc(top)) * row_height)};
    for (ElementPtr& row : items_) {
      row->paint(at, ctx, app);
      at.y += row_height;
    }
  }
  ctx.scene.stop_layer();
  ZIndex current = ctx.scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? ctx.scene.overlay_layers() : ctx.scene.layers();
  // Taken once the rows are painted; dispatch_event uses this layer to tell whether something
  // covers the pointer.
  items_layer_ = ZIndex{current.list, list.size() - 1};
}

bool UniformList::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool handled = false;
  // Without short-circuiting, each built row sees the event even if an earlier one handled it.
  for (ElementPtr& row : items_) handled |= row->dispatch_event(event, ctx, app);
  if (!items_layer_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  auto position = event::mouse_position(event);
  bool pointer = position && !std::holds_alternative<event::MouseMoved>(event);
  if (pointer && ctx.is_covered(*items_layer_, *position)) return handled;
  const auto* wheel = std::get_if<event::ScrollWheel>(&event);
  if (!wheel || wheel->modifiers.cmd) return handled;
  auto bounds = this->bounds();
  if (!bounds) kivo::fatal("called `Option::unwrap()` on a `None` value");
  if (!contains_inclusive(*bounds, wheel->position)) return handled;
  double delta = wheel->delta.y;
  if (wheel->precise) {
    auto first = items_.empty() ? std::nullopt : items_[0]->size();
    if (!first) kivo::fatal("called `Option::unwrap()` on a `None` value");
    // Precise deltas are pixels but the offset counts rows: -50 with 20-pixel rows is -2.5, moving
    // top from 4 to 6.5. Other deltas count one line as one row.
    delta /= first->y;
  }
  if (!scroll_max_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  double max = std::max(*scroll_max_, 0.0);
  state_.with([&](double& top, std::optional<std::size_t>&) { top = std::clamp(top - delta, 0.0, max); });
  ctx.notify();
  return true;
}

std::optional<ScrollData> UniformList::scroll_data(const AppContext&) const {
  float item = item_height_.value_or(0);
  if (item_height_ && !size_) kivo::fatal("Size must be set during layout");
  float visible = size_ ? size_->y : 0;
  // Converts rows to pixels: top 10.5 of 100 rows at height 20 gives 210 and a total of 2000.
  // Before a row has been measured, both are zero.
  return ScrollData{static_cast<float>(state_.scroll_top() * item), visible, item * static_cast<float>(item_count_)};
}

void UniformList::scroll(float delta, EventContext& ctx) {
  if (!scroll_max_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  double item = item_height_.value_or(0);
  // The delta comes in pixels, and a positive one moves towards the start, as with the wheel.
  double rows = item > 0 ? delta / item : 0;
  double max = std::max(*scroll_max_, 0.0);
  state_.with([&](double& top, std::optional<std::size_t>&) { top = std::clamp(top - rows, 0.0, max); });
  ctx.notify();
}

}  // namespace kivoui::elements
