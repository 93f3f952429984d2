// A long list of rows of one height that builds elements only for the visible rows. The scroll
// offset is counted in rows; the list scrolls itself on wheel events.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/ids.h"
#include "elements/scroll/scroll_state.h"
#include "sync/channel.h"

namespace kivoui::elements {

// Shared with the owning view.
class UniformListState {
 public:
  UniformListState() : shared_(std::make_shared<Shared>()) {}
  double scroll_top() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->scroll_top;
  }
  void set_scroll_top(double rows) {
    std::lock_guard lock(shared_->mutex);
    shared_->scroll_top = rows;
  }
  // The next layout brings the row into view.
  void scroll_to(std::size_t row) {
    std::lock_guard lock(shared_->mutex);
    shared_->scroll_to = row;
  }
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(shared_->mutex);
    return f(shared_->scroll_top, shared_->scroll_to);
  }

 private:
  struct Shared {
    std::mutex mutex;
    double scroll_top = 0;
    std::optional<std::size_t> scroll_to;
  };
  std::shared_ptr<Shared> shared_;
};

struct RowRange {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  friend bool operator==(const RowRange&, const RowRange&) = default;
};

class UniformList : public ScrollableElement {
 public:
  // Builds the rows of a range; `owner` is none when the owning view is gone.
  using BuildItems =
      std::function<std::vector<ElementPtr>(std::optional<ViewKey> owner, RowRange range, const AppContext& app)>;

  UniformList(UniformListState state, std::size_t item_count, ViewKey owner, BuildItems build)
      : state_(std::move(state)), item_count_(item_count), owner_(owner), build_(std::move(build)) {}
  UniformList& report_visible_range(kivo::sync::Sender<RowRange> sender) {
    visible_sender_ = std::move(sender);
    return *this;
  }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<ScrollData> scroll_data(const AppContext& app) const override;
  void scroll(float delta, EventContext& ctx) override;

  RowRange visible_range() const { return range_; }
  std::size_t built_rows() const { return items_.size(); }

 private:
  std::optional<ViewKey> live_owner(const AppContext& app) const;

  UniformListState state_;
  std::size_t item_count_;
  ViewKey owner_;
  BuildItems build_;
  std::optional<kivo::sync::Sender<RowRange>> visible_sender_;
  std::optional<float> item_height_;
  std::vector<ElementPtr> items_;
  RowRange range_;
  std::optional<double> scroll_max_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> items_layer_;
};

}  // namespace kivoui::elements
