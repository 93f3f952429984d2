// One frame (layout, after-layout and paint) of a view whose tree holds 10,000 elements.
#include <benchmark/benchmark.h>

#include "core/app.h"
#include "elements/container.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "platform/test_window.h"

using namespace kivoui;

namespace {

// 100 rows of 33 cells, each cell a container around an event handler around a rectangle:
// 100 rows + 3,300 * 3 + 1 = 10,001 elements.
class Grid : public core::View {
 public:
  std::string_view ui_name() const override { return "Grid"; }
  // Reads no state, so each frame is given an identical tree and the iterations can be compared.
  elements::ElementPtr render(const core::AppContext&) const override {
    elements::Flex column = elements::Flex::column();
    for (int r = 0; r < 100; ++r) {
      elements::Flex row = elements::Flex::row();
      for (int c = 0; c < 33; ++c) {
        // With the padding of 1 added below, a cell takes 22 x 7. A row is then 33 * 22 = 726 wide
        // and the column 100 * 7 = 700 high, so the whole grid fits in the 1000 x 1000 window.
        auto rect = std::make_unique<elements::ConstrainedBox>(
            std::make_unique<elements::rect::Rect>(), elements::SizeConstraint::strict({20, 5}));
        auto handler = std::make_unique<elements::EventHandler>(std::move(rect));
        row.child(elements::Container(std::move(handler)).with_padding(elements::Edges::all(1)).finish());
      }
      column.child(row.finish());
    }
    return column.finish();
  }
};

void BM_FrameOf10000Elements(benchmark::State& state) {
  core::AppOptions options;
  auto system = std::make_unique<platform::TestWindowSystem>(Vec2{1000, 1000});
  // Ownership moves into the options and then into the app, so a plain pointer is kept to reach
  // the window system afterwards. It is valid only while the app lives.
  auto* systems = system.get();
  options.window_system = std::move(system);
  options.background_threads = 1;
  core::App app(std::move(options));
  WindowId window = app.update([](core::AppContext& cx) {
    return cx.add_window<Grid>({}, [](core::ViewContext&) { return Grid{}; }).first;
  });
  auto test_window = systems->window(window);
  for (auto _ : state) {
    auto cx = app.cell()->borrow_mut();
    // The grid never changes by itself; without this mark a frame would have no updated view to
    // render.
    cx->mark_all_views_updated(window);
    benchmark::DoNotOptimize(cx->build_window_frame(window));
  }
  state.SetItemsProcessed(state.iterations() * 10001);
  (void)test_window;
}
BENCHMARK(BM_FrameOf10000Elements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
