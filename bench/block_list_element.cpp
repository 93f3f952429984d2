// One frame of a long session's block list: laying out and painting the element over thousands
// of finished commands. Only what the viewport shows is walked, so the cost should stay flat as
// the session grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "../app/tests/support/finished_commands.h"
#include "../ui/tests/test_app.h"
#include "assets/bundled_files.h"
#include "presenter/contexts.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/model/grid/terminal_palette.h"
#include "terminal/model/session/sessions.h"
#include "terminal/view/block_header.h"
#include "terminal/view/block_list_element.h"

namespace {

using kivoui::core::AppContext;
using namespace kivo::terminal;

struct LongSession : kivo::test::FinishedCommands {
  kivoui::testing::TestApp t;
  grid_renderer::RenderParams params;
  std::shared_ptr<view::TerminalFrameState> frame = std::make_shared<view::TerminalFrameState>();

  LongSession(std::size_t blocks, std::size_t lines)
      : FinishedCommands(blocks, lines,
                         {.command = [](std::size_t b) { return "ls -la /tmp/" + std::to_string(b); },
                          .line = [](std::size_t l) { return "output line " + std::to_string(l) + " of a command"; },
                          .exit_code = [](std::size_t b) { return b % 7 == 0 ? 1 : 0; }}) {
    t.update([&](AppContext& cx) {
      const auto bytes = [](std::string_view path) {
        auto file = kivoui::assets::bundled_file(path);
        return std::make_shared<const std::vector<std::uint8_t>>(file->begin(), file->end());
      };
      auto& fonts = cx.font_cache();
      const auto hack = *fonts.backend().load_family_from_bytes(
          "Hack", {bytes("bundled/fonts/hack/Hack-Regular.ttf"), bytes("bundled/fonts/hack/Hack-Bold.ttf")});
      kivo_core::ui::theme::KivoTheme theme;
      theme.foreground = {230, 230, 230, 255};
      params.palette = model::grid::TerminalPalette::from_theme(theme, {}).entries();
      params.theme = theme;
      params.font_family = hack;
      const auto cell = grid_renderer::cell_metrics(fonts, hack, 13, 1.2f);
      params.cell = {cell.width, cell.line_height};
      params.baseline = cell.baseline;
    });
  }

  // The view's header provider, kept across frames as the view keeps it.
  std::shared_ptr<view::BlockHeaderClosure> headers;
  kivoui::presenter::TextLayoutCache text_layouts;
  bool lay_out = false;

  void show_headers() {
    view::BlockHeaderAppearance appearance;
    appearance.prompt.font_family = params.font_family;
    appearance.cell_width = params.cell.width;
    appearance.line_height = params.cell.line_height;
    appearance.baseline = params.baseline;
    kivoui::core::ModelHandle<model::session::Sessions> sessions;
    t.update([&](AppContext& cx) {
      sessions = model::session::add_sessions_model(cx, kivo::sync::unbounded<writeable_pty::PtyControllerRequest>().first);
    });
    headers = std::make_shared<view::BlockHeaderClosure>(sessions, 20.0f, appearance);
  }

  // One frame as the view builds it: a new element, laid out and painted.
  std::size_t paint(view::ScrollPosition scroll) {
    view::TerminalElementProps props{model.get(), list, scroll, params, frame, {}};
    props.header_provider = headers;
    view::BlockListElement element(std::move(props));
    kivoui::scene::Scene scene(1.0f);
    kivoui::presenter::PositionCache positions;
    kivoui::presenter::ViewTrees trees;
    if (lay_out) {
      kivoui::presenter::LayoutContext layout(trees, positions, text_layouts, {1200, 800});
      t.app->read([&](const AppContext& cx) {
        element.layout(kivoui::elements::SizeConstraint::strict({1200, 800}), layout, cx);
      });
    }
    kivoui::presenter::PaintContext ctx(scene, trees, positions, {1200, 800}, std::nullopt, &text_layouts);
    t.app->read([&](const AppContext& cx) { element.paint({0, 0}, ctx, cx); });
    text_layouts.finish_frame();
    std::size_t glyphs = 0;
    for (const auto& layer : scene.layers()) glyphs += layer.glyphs.size();
    return glyphs;
  }
};

// A frame at the bottom of the session, where new output shows.
void BM_BlockListFrameAtBottom(benchmark::State& state) {
  LongSession session(static_cast<std::size_t>(state.range(0)), 20);
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.paint(view::scroll_position::FollowsBottomOfMostRecentBlock{}));
  }
  state.counters["blocks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BlockListFrameAtBottom)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same frame laid out first, without (0) and with (1) the finished blocks' headers (prompt
// line and duration label) built for the blocks in view.
void BM_BlockListFrameWithHeaders(benchmark::State& state) {
  LongSession session(static_cast<std::size_t>(state.range(0)), 20);
  session.lay_out = true;
  if (state.range(1) != 0) session.show_headers();
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.paint(view::scroll_position::FollowsBottomOfMostRecentBlock{}));
  }
  state.counters["blocks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BlockListFrameWithHeaders)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMicrosecond);

// A frame scrolled half-way back, as when reading an old command's output.
void BM_BlockListFrameMidway(benchmark::State& state) {
  LongSession session(static_cast<std::size_t>(state.range(0)), 20);
  double middle = 0;
  {
    std::lock_guard guard(session.model->lock());
    middle = session.list->heights().tree().summary().height / 2;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.paint(view::scroll_position::FixedAtPosition{view::ScrollTop{middle}}));
  }
  state.counters["blocks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BlockListFrameMidway)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Layout and paint of a frame at the bottom of 100 and of 10,000 commands of ten output lines:
// the frame should cost the same. (A hundred thousand finished blocks take about 13 GB here,
// more than the shared bench machine has to spare.)
void BM_BlockListFrameOfManyBlocks(benchmark::State& state) {
  LongSession session(static_cast<std::size_t>(state.range(0)), 10);
  session.lay_out = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(session.paint(view::scroll_position::FollowsBottomOfMostRecentBlock{}));
  }
  state.counters["blocks"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BlockListFrameOfManyBlocks)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The viewport's questions over 10,000 blocks: the scroll top, a block's top and the block under
// a row (what a pointer position is turned into), each a seek of the height index.
void BM_ViewportQueriesOfManyBlocks(benchmark::State& state) {
  LongSession session(10000, 10);
  std::lock_guard guard(session.model->lock());
  const double middle = session.list->heights().tree().summary().height / 2;
  std::size_t block = 0;
  for (auto _ : state) {
    const view::ViewportState viewport(*session.list, view::scroll_position::FixedAtPosition{view::ScrollTop{middle}},
                                       {1200, 800}, session.params.cell.line_height);
    benchmark::DoNotOptimize(viewport.scroll_top());
    benchmark::DoNotOptimize(viewport.block_top(block));
    benchmark::DoNotOptimize(viewport.block_at_row(middle + static_cast<double>(block % 40)));
    block = (block + 7919) % 10000;
  }
}
BENCHMARK(BM_ViewportQueriesOfManyBlocks)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
