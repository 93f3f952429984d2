// Formatted text through the real font backend: one frame of a 300-line text (layout and paint)
// with every line already in the layout cache, and the same text laid out from scratch.
#include <benchmark/benchmark.h>

#include "core/app.h"
#include "elements/formatted_text_element/live_hyperlinks.h"
#include "platform/test_window.h"
#include "presenter/contexts.h"

using namespace kivoui;
using namespace kivoui::elements;

namespace {

// 60 groups of a heading, a paragraph with two links, two list items and a code block.
FormattedText sample_text() {
  FormattedText text;
  // Five entries per group make 300 in all, the number both benchmarks use for their item counts.
  for (int i = 0; i < 60; ++i) {
    text.lines.push_back(FormattedTextHeader{2, {FormattedTextFragment::plain("Section " + std::to_string(i))}});
    text.lines.push_back(PlainLine{{FormattedTextFragment::plain("The quick brown fox jumps over the lazy dog; see "),
                                    FormattedTextFragment::hyperlink("the manual", "https://example.com/manual"),
                                    FormattedTextFragment::plain(" and the "),
                                    FormattedTextFragment::hyperlink("release notes", "https://example.com/notes"),
                                    FormattedTextFragment::plain(" before running the command below.")}});
    text.lines.push_back(FormattedIndentTextInline{0, {FormattedTextFragment::plain("first item of the list")}});
    text.lines.push_back(FormattedIndentTextInline{1, {FormattedTextFragment::plain("a nested item")}});
    // A single entry that holds two lines of code, so the text shows more lines than it has
    // entries.
    text.lines.push_back(CodeBlockText{"sh", "ls -la /tmp | grep kivo\necho done"});
  }
  return text;
}

// Keeps the app, view trees and positions from one run to the next. The layout cache is not a
// member: the caller passes it in, and that alone decides whether a run finds its lines already
// laid out.
struct Frame {
  core::App app;
  fonts::FamilyId family;
  presenter::ViewTrees trees;
  presenter::PositionCache positions;

  // Static because the constructor calls it to initialize app, before the other members exist.
  static core::AppOptions options() {
    core::AppOptions o;
    o.window_system = std::make_unique<platform::TestWindowSystem>(Vec2{800, 600});
    o.background_threads = 1;
    return o;
  }
  Frame() : app(options()) {
    // Assumes that a default font family is found: the result is dereferenced without a check.
    family = app.update([](core::AppContext& cx) { return *cx.default_font_family(); });
  }

  // Builds a new element for each run, lays it out, then paints it into a new scene, so no layout
  // is carried over by the element itself.
  void run(const FormattedText& text, presenter::TextLayoutCache& layouts) {
    app.read([&](const core::AppContext& cx) {
      FormattedTextElement e(text, 13, family, family, Color::white(), Color::black(), HighlightedHyperlink());
      e.with_hyperlink_color(Color{0, 0, 255, 255});
      e = with_live_hyperlinks(std::move(e));
      presenter::LayoutContext layout(trees, positions, layouts, {800, 600});
      // The width is limited to the window's 800, so paragraphs wrap there. The height limit of
      // 1,000,000 is in effect none, which lets the text run far past the window's 600.
      e.layout(SizeConstraint::loose({800, 1e6f}), layout, cx);
      scene::Scene scene(1);
      presenter::PaintContext paint(scene, trees, positions, {800, 600}, std::nullopt);
      // Painting happens inside a started frame and an open scope of the position cache;
      // start_scope and end_scope must stay paired around it.
      positions.start_frame();
      positions.start_scope();
      e.paint({0, 0}, paint, cx);
      positions.end_scope();
      benchmark::DoNotOptimize(scene.layers().size());
      // Comes last, once layout and paint are both done with the cache for this frame.
      layouts.finish_frame();
    });
  }
};

void BM_FormattedTextFrameCached(benchmark::State& state) {
  Frame f;
  const FormattedText text = sample_text();
  presenter::TextLayoutCache layouts;
  // An untimed first run fills the cache, so even the first timed iteration finds the lines there.
  f.run(text, layouts);
  for (auto _ : state) f.run(text, layouts);
  state.SetItemsProcessed(state.iterations() * text.lines.size());
}
BENCHMARK(BM_FormattedTextFrameCached)->Unit(benchmark::kMillisecond);

void BM_FormattedTextFrameFromScratch(benchmark::State& state) {
  Frame f;
  const FormattedText text = sample_text();
  for (auto _ : state) {
    // An empty cache per iteration forces every line to be laid out again. The app stays the same,
    // so whatever its font backend has loaded remains; creating and destroying the cache is timed
    // as well.
    presenter::TextLayoutCache layouts;
    f.run(text, layouts);
  }
  state.SetItemsProcessed(state.iterations() * text.lines.size());
}
BENCHMARK(BM_FormattedTextFrameFromScratch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
