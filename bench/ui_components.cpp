// The component kit at the sizes of a busy settings page: one frame (render, layout and paint)
// of 500 text buttons, and one MouseMoved dispatched over 2,000 hoverables.
#include <benchmark/benchmark.h>

#include "assets/bundled_files.h"
#include "core/app.h"
#include "elements/flex/flex.h"
#include "elements/hoverable.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "fonts/font_backend.h"
#include "platform/test_window.h"
#include "ui_components/button.h"

using namespace kivoui;

namespace {

using kivo_core::ui::style::PaintFill;
using kivo_core::ui::style::UiComponentStyles;

// Measures two costs of a large element tree: producing a whole frame, and routing one pointer
// event through a tree that is already laid out. Both benchmarks take their app from BenchApp,
// which pairs a test window system with one bundled font. Each view builds its full tree in render
// from mouse states it keeps between frames, and the benchmark must pass in as many states as the
// view has cells. The frame benchmark marks the views updated before each frame, while the mouse
// benchmark builds one frame up front and then talks to the window's presenter directly.
struct BenchApp {
  std::unique_ptr<core::App> app;
  fonts::FamilyId family = 0;

  BenchApp() {
    auto fonts = std::make_shared<fonts::FontBackend>();
    auto bytes = assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
    // The loader takes its data as a shared vector, so the font's bytes are copied into one.
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
    family = fonts->load_family_from_bytes("Hack", {shared}).value();
    core::AppOptions options;
    options.window_system = std::make_unique<platform::TestWindowSystem>(Vec2{1600, 1200});
    // The app lays out text with the same backend that issued the family id, so the id used in the
    // button styles means the same font there.
    options.text_layout = fonts;
    options.background_threads = 1;
    app = std::make_unique<core::App>(std::move(options));
  }
};

// 25 rows of 20 buttons, each a text button with hovered and clicked styles.
class Buttons : public core::View {
 public:
  // render indexes the states without a check, so at least 500 are needed, one for each of 25 * 20
  // buttons.
  Buttons(fonts::FamilyId family, std::vector<elements::MouseStateHandle> states)
      : family_(family), states_(std::move(states)) {}
  std::string_view ui_name() const override { return "Buttons"; }
  elements::ElementPtr render(const core::AppContext&) const override {
    UiComponentStyles style;
    style.font_family = family_;
    style.font_size = 12;
    style.font_color = Color::white();
    style.background = PaintFill::solid({38, 110, 230, 255});
    style.corner_radius = kivo_core::ui::style::all_corners(kivo_core::ui::style::CornerRadius::points(4));
    style.padding = kivo_core::ui::style::Lengths{4, 4, 8, 8};
    UiComponentStyles hovered;
    hovered.background = PaintFill::solid({70, 140, 250, 255});
    elements::Flex column = elements::Flex::column();
    for (int r = 0; r < 25; ++r) {
      elements::Flex row = elements::Flex::row();
      for (int c = 0; c < 20; ++c) {
        ui_components::Button button(
            ui_components::ButtonContent{ui_components::ButtonContent::Text{"Button " + std::to_string(r * 20 + c)}},
            states_[static_cast<std::size_t>(r * 20 + c)], style);
        button.with_hovered_styles(hovered).with_cursor(CursorShape::PointingHand);
        // build consumes the button, hence the move. The empty handler gives each button a click
        // listener, as a real page would have.
        row.child(std::move(button).build().on_click([](auto&, auto&, Vec2) {}).finish());
      }
      column.child(row.finish());
    }
    return column.finish();
  }

 private:
  fonts::FamilyId family_;
  std::vector<elements::MouseStateHandle> states_;
};

void BM_LayoutAndPaint500Buttons(benchmark::State& state) {
  BenchApp b;
  WindowId window = b.app->update([&](core::AppContext& cx) {
    return cx.add_window<Buttons>({}, [&](core::ViewContext&) { return Buttons(b.family, std::vector<elements::MouseStateHandle>(500)); }).first;
  });
  for (auto _ : state) {
    // Borrowed anew in each iteration and released at its end, so the borrow is part of the
    // measured time.
    auto cx = b.app->cell()->borrow_mut();
    // Nothing in the view changes between frames; the mark is what makes render part of each one.
    cx->mark_all_views_updated(window);
    benchmark::DoNotOptimize(cx->build_window_frame(window));
  }
  // Counts buttons, not frames, so the reported rate is buttons per second.
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_LayoutAndPaint500Buttons)->Unit(benchmark::kMillisecond);

// 40 rows of 50 hoverable cells of 20 x 10 points.
class Hoverables : public core::View {
 public:
  // render reads states_[r * 50 + c] up to index 1,999, so 2,000 states are needed.
  explicit Hoverables(std::vector<elements::MouseStateHandle> states) : states_(std::move(states)) {}
  std::string_view ui_name() const override { return "Hoverables"; }
  elements::ElementPtr render(const core::AppContext&) const override {
    elements::Flex column = elements::Flex::column();
    for (int r = 0; r < 40; ++r) {
      elements::Flex row = elements::Flex::row();
      for (int c = 0; c < 50; ++c) {
        auto rect = std::make_unique<elements::rect::Rect>();
        rect->with_background(Color{90, 90, 100, 255});
        // The strict size is what the mouse benchmark's coordinates rely on: a change here needs
        // the same change in its steps of 20 and 10.
        auto cell = std::make_unique<elements::ConstrainedBox>(std::move(rect), elements::SizeConstraint::strict({20, 10}));
        row.child(elements::Hoverable(std::move(cell), states_[static_cast<std::size_t>(r * 50 + c)])
                      .with_cursor(CursorShape::PointingHand)
                      .finish());
      }
      column.child(row.finish());
    }
    return column.finish();
  }

 private:
  std::vector<elements::MouseStateHandle> states_;
};

void BM_MouseMovedOver2000Hoverables(benchmark::State& state) {
  BenchApp b;
  WindowId window = b.app->update([&](core::AppContext& cx) {
    return cx.add_window<Hoverables>({}, [&](core::ViewContext&) { return Hoverables(std::vector<elements::MouseStateHandle>(2000)); }).first;
  });
  auto presenter = b.app->read([&](const core::AppContext& cx) { return cx.presenter(window); });
  {
    // Events are dispatched against a laid-out tree, so one frame is built before the loop. The
    // braces end the mutable borrow before the loop reads the app.
    auto cx = b.app->cell()->borrow_mut();
    cx->build_window_frame(window);
  }
  // The pointer crosses from one cell to the next at every move, so two hover states change.
  int step = 0;
  for (auto _ : state) {
    // Points 5 in from a cell's left and top edges, going along a row and then to the next. Step 0
    // gives (5, 5), step 49 gives (985, 5), step 50 gives (5, 15) and step 51 gives (25, 15);
    // after 2,000 steps the walk starts again at the first cell.
    const Vec2 at{5.0f + 20.0f * static_cast<float>(step % 50), 5.0f + 10.0f * static_cast<float>((step / 50) % 40)};
    ++step;
    b.app->read([&](const core::AppContext& cx) {
      auto p = presenter->borrow_mut();
      benchmark::DoNotOptimize(p->dispatch_event(event::MouseMoved{at}, cx.root_view_id(window), cx));
    });
  }
  // One event counts as 2,000 items, so the rate is hoverables per second.
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_MouseMovedOver2000Hoverables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
