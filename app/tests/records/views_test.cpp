#include <gtest/gtest.h>

#include "ai/output_summary/output_summary_view.h"
#include "appearance/appearance_model.h"
#include "elements/rect.h"
#include "elements/text/text.h"
#include "search/search_bar.h"
#include "settings/ai_settings_page.h"
#include "terminal_view/view_harness.h"
#include "ui/theme/theme_colors.h"

namespace kivo {
namespace {

using namespace kivoui;
using kivo_core::ui::appearance::Appearance;

// A view that counts the times it gains the focus itself.
struct QueryEditor final : core::View {
  // Shared, so that a test can keep the pointer and read the count after the view has been moved
  // into the app.
  std::shared_ptr<int> focus_count = std::make_shared<int>(0);
  std::string_view ui_name() const override { return "EditorView"; }
  elements::ElementPtr render(const core::AppContext&) const override {
    return std::make_unique<elements::rect::Rect>(elements::rect::Rect().with_background(Color{1, 2, 3, 255}));
  }
  // An empty `focused` is the case that counts; a call that carries an entity id leaves the count
  // alone.
  void on_focus(std::optional<EntityId> focused, core::ViewContext&) override {
    if (!focused) ++*focus_count;
  }
};

// Provides the one method the tests need from the bar's list type. The label is a view that owns
// no text, so its characters must outlive the model; the tests pass string literals.
struct ListModel {
  std::optional<std::string_view> label;
  std::optional<std::string_view> search_bar_label() const { return label; }
};

using Bar = search::SearchBar<ListModel>;

// Windows render their views, which read the appearance.
void register_plain_appearance(const terminal::view::testing::ViewHarness& h, core::AppContext& cx) {
  const auto family = h.appearance.ui_font_family;
  kivoui_extras::appearance::register_appearance(Appearance(h.appearance.theme, {family, family, 13.0f}, 1.2f), cx);
}

struct SearchBarFixture : terminal::view::testing::ViewHarness {
  WindowId window{};
  std::optional<core::ViewHandle<QueryEditor>> editor;
  std::optional<core::ModelHandle<ListModel>> list;

  // `text_alpha` replaces the alpha of the theme's foreground, which lets a test see how the
  // label's own opacity combines with it.
  explicit SearchBarFixture(std::optional<std::string_view> label, std::uint8_t text_alpha = 255) {
    t.update([&](core::AppContext& cx) {
      auto theme = appearance.theme;
      theme.foreground = Color{220, 220, 220, text_alpha};
      kivoui_extras::appearance::register_appearance(
          Appearance(theme, {appearance.ui_font_family, appearance.ui_font_family, 14.0f}, 1.2f), cx);
      // The editor itself is the window's root. No bar is added to the app here; `paint_bar`
      // builds one as a plain value around the two handles.
      auto [w, root] = cx.add_window<QueryEditor>({}, [](core::ViewContext&) { return QueryEditor(); });
      window = w;
      editor = root;
      list = cx.add_model<ListModel>([&](auto&) { return ListModel{label}; });
    });
  }

  // Lays the bar's row out 800 wide, the editor drawn as a filled rect; returns that rect.
  scene::SceneRect paint_bar() {
    auto element = t.app->read([&](const core::AppContext& app) {
      return Bar(core::ViewHandle<QueryEditor>(*editor).into_any(), *list).render(app);
    });
    // The editor's slot in the row is painted from the tree stored under its view id. Putting a
    // filled rect there makes the slot's bounds readable from the frame.
    trees.rendered_views.insert_or_assign(editor->id(), std::make_unique<elements::rect::Rect>(
                                                            elements::rect::Rect().with_background(Color{1, 2, 3, 255})));
    mount(std::move(element));
    frame(elements::SizeConstraint::strict({800, 30}));
    auto rects = filled_rects();
    // One rect means that the bar fills nothing itself and the editor was painted. `EXPECT_EQ`
    // does not stop the function, so the return below must cope with an empty list.
    EXPECT_EQ(rects.size(), 1u);
    return rects.empty() ? scene::SceneRect{} : rects.front();
  }
};

TEST(SearchBar, QueryEditorTakesTheWidthLeftAfterTheLabel) {
  SearchBarFixture unlabelled(std::nullopt);
  const auto alone = unlabelled.paint_bar();
  EXPECT_FLOAT_EQ(alone.bounds.min.x, 0);
  EXPECT_FLOAT_EQ(alone.bounds.max.x, 800);
  EXPECT_TRUE(unlabelled.glyphs().empty());

  SearchBarFixture labelled("Search:");
  const auto beside = labelled.paint_bar();
  const auto glyphs = labelled.glyphs();
  ASSERT_EQ(glyphs.size(), 7u);
  // The position is the last glyph's origin, so the editor has to start more than 7.5 beyond it:
  // past the colon and not on top of it. The right edge stays at 800, so the label takes its width
  // from the editor's left side alone.
  EXPECT_GT(beside.bounds.min.x, glyphs.back().position.x + 7.5f);
  EXPECT_FLOAT_EQ(beside.bounds.max.x, 800);
}

TEST(SearchBar, LabelColourIsTheThemeTextAtNineTenthsAlpha) {
  // 255 × 0.9 is 229.5 and 229 is expected, so the half is not rounded up; 100 × 0.9 gives exactly
  // 90.
  for (auto [alpha, drawn] : {std::pair<std::uint8_t, std::uint8_t>{255, 229}, {100, 90}}) {
    SearchBarFixture bar("Go", alpha);
    bar.paint_bar();
    const auto glyphs = bar.glyphs();
    ASSERT_FALSE(glyphs.empty());
    const Color expected = kivo_core::ui::theme::main_text_color(
        bar.t.app->read([](const core::AppContext& app) {
          return app.read_model(app.get_singleton_model<Appearance>()).theme();
        }),
        bar.t.app->read([](const core::AppContext& app) {
          return app.read_model(app.get_singleton_model<Appearance>()).theme().background;
        }));
    // The theme's text colour still has the full alpha at this point, so the reduction to nine
    // tenths comes from the label and not from the theme helper.
    ASSERT_EQ(expected.a, alpha);
    EXPECT_EQ(glyphs.front().color.a, drawn);
  }
}

TEST(SearchBar, FocusMovesToTheQueryEditorOnce) {
  terminal::view::testing::ViewHarness h;
  auto& t = h.t;
  WindowId window{};
  std::optional<core::ViewHandle<QueryEditor>> editor;
  std::optional<core::ViewHandle<Bar>> bar;
  std::shared_ptr<int> editor_focus;
  t.update([&](core::AppContext& cx) {
    register_plain_appearance(h, cx);
    auto list = cx.add_model<ListModel>([](auto&) { return ListModel{}; });
    auto [w, root] = cx.add_window<QueryEditor>({}, [](core::ViewContext&) { return QueryEditor(); });
    window = w;
    // The editor under test is a second one, apart from the window's root, and the bar is added
    // after it because it needs the editor's handle.
    editor = cx.add_view<QueryEditor>(w, [](core::ViewContext&) { return QueryEditor(); });
    editor_focus = cx.read_view(*editor).focus_count;
    bar = cx.add_view<Bar>(w, [&](core::ViewContext&) { return Bar(core::ViewHandle<QueryEditor>(*editor).into_any(), list); });
  });
  // The bar is the one focused, yet the editor ends up with the focus and is told of it exactly
  // once.
  t.update([&](core::AppContext& cx) { cx.focus(window, bar->id()); });
  t.update([&](core::AppContext& cx) { EXPECT_EQ(cx.focused_view(window), editor->id()); });
  EXPECT_EQ(*editor_focus, 1);

  // Focusing the editor while it already has the focus must change nothing: the count stays at 1
  // and the bar does not send the focus round again.
  t.update([&](core::AppContext& cx) { cx.focus(window, editor->id()); });
  t.update([&](core::AppContext& cx) {
    EXPECT_EQ(cx.focused_view(window), editor->id());
    EXPECT_EQ(cx.read_view(*bar).ui_name(), "SearchBar");
    EXPECT_EQ(cx.read_view(*bar).keymap_context(cx).identifiers.count("SearchBar"), 1u);
  });
  EXPECT_EQ(*editor_focus, 1);
}

// The check inside `render` runs for each widget as it is drawn, so it shows that the page passes
// itself, and not some other view, to its widgets.
struct Label final : settings::settings_page::Widget {
  elements::ElementPtr render(const core::View& page, const core::AppContext&) const override {
    EXPECT_EQ(page.ui_name(), "AISettingsPage");
    return std::make_unique<elements::rect::Rect>(elements::rect::Rect().with_background(Color{9, 9, 9, 255}));
  }
};

TEST(AISettingsPage, RendersItsWidgetsThroughThePageRenderer) {
  terminal::view::testing::ViewHarness h;
  settings::settings_page::PageState state;
  state.widgets.push_back(std::make_unique<Label>());
  state.widgets.push_back(std::make_unique<Label>());
  settings::AISettingsPage page(std::move(state));
  EXPECT_EQ(page.ui_name(), "AISettingsPage");
  auto element = h.t.app->read([&](const core::AppContext& app) {
    EXPECT_EQ(page.keymap_context(app).identifiers.count("AISettingsPage"), 1u);
    return page.render(app);
  });
  h.mount(std::move(element));
  h.frame(elements::SizeConstraint::loose({300, 200}));
  // One rect for each of the two widgets: neither was dropped or drawn twice.
  EXPECT_EQ(h.filled_rects().size(), 2u);
}

// The model the summary view watches: only `Redraw` changes what the view shows.
struct Watched {
  // `Event` is what the model may emit, and `RedrawEvent` names the alternative that the view has
  // to react to.
  struct Redraw {};
  struct Other {};
  using Event = std::variant<Redraw, Other>;
  using RedrawEvent = Redraw;
};
// Carries no data. The view holds it through a type-erased handle, and the test only asks whether
// that handle is attached.
struct Second {};

TEST(OutputSummaryView, RedrawsOnSummaryEventsAndOnTheWatchedKindOnly) {
  terminal::view::testing::ViewHarness h;
  auto& t = h.t;
  WindowId window{};
  std::optional<core::ModelHandle<ai::output_summary::OutputSummaryModel>> summary;
  std::optional<core::ModelHandle<Watched>> watched;
  std::optional<core::ViewHandle<ai::output_summary::OutputSummaryView>> view;
  t.update([&](core::AppContext& cx) {
    register_plain_appearance(h, cx);
    summary = cx.add_model<ai::output_summary::OutputSummaryModel>([](auto&) { return ai::output_summary::OutputSummaryModel(); });
    watched = cx.add_model<Watched>([](auto&) { return Watched(); });
    auto second = cx.add_model<Second>([](auto&) { return Second(); });
    // The models exist before the window because the view's constructor takes their handles along
    // with its own context.
    auto [w, v] = cx.add_window<ai::output_summary::OutputSummaryView>({}, [&](core::ViewContext& vcx) {
      return ai::output_summary::OutputSummaryView(*summary, nullptr, core::ModelHandle<Second>(second).into_any(),
                                                   *watched, vcx);
    });
    window = w;
    view = v;
  });
  // Notifications of the view, counted by an observer.
  struct Counter {
    int notifications = 0;
  };
  // The counter is a model of its own that observes the view's id, so it sees the view's
  // notifications without changing the view.
  std::optional<core::ModelHandle<Counter>> counter;
  t.update([&](core::AppContext& cx) {
    counter = cx.add_model<Counter>([](auto&) { return Counter(); });
    cx.update_model(*counter, [&](Counter&, core::ModelContext<Counter>& mcx) {
      mcx.observe(view->id(), [](Counter& c, EntityId, core::ModelContext<Counter>&) { ++c.notifications; });
    });
  });
  // Each emit runs in an update of its own, between two reads of the counter, so the second read
  // comes after that update has ended. The answer is whether at least one notification arrived,
  // not how many.
  auto redrawn_after = [&](auto emit) {
    const int before = t.update([&](core::AppContext& cx) { return cx.read_model(*counter).notifications; });
    t.update(emit);
    return t.update([&](core::AppContext& cx) { return cx.read_model(*counter).notifications; }) > before;
  };
  auto watched_emits = [&](Watched::Event event) {
    // `event` is captured by value because the parameter is gone by the time the closure runs;
    // `watched` and the rest outlive it and can stay references.
    return [&, event](core::AppContext& cx) {
      cx.update_model(*watched, [&](Watched&, core::ModelContext<Watched>& mcx) { mcx.emit(event); });
    };
  };
  EXPECT_FALSE(redrawn_after(watched_emits(Watched::Other{})));
  EXPECT_TRUE(redrawn_after(watched_emits(Watched::Redraw{})));
  // This toggle does two jobs: it must redraw the view, and it leaves the model showing the
  // summary, which the last check relies on.
  EXPECT_TRUE(redrawn_after([&](core::AppContext& cx) {
    cx.update_model(*summary, [](auto& model, auto& mcx) { model.toggle_shown(mcx); });
  }));
  t.update([&](core::AppContext& cx) {
    EXPECT_TRUE(cx.read_model(*summary).showing_summary());
    EXPECT_TRUE(cx.read_view(*view).second().is_attached());
  });
}

TEST(OutputSummaryView, ProgressTexts) {
  using ai::output_summary::SummaryProgress;
  using Stage = SummaryProgress::Stage;
  // Each stage picks its own numbers: scanning prints the 12, finishing up prints the 3 and the 40
  // but not the 37, and finished prints none. A default value reads as no output yet.
  EXPECT_EQ(progress_text(SummaryProgress{Stage::Scanning, 12, 0, 40}), "Scanned 12 lines...");
  EXPECT_EQ(progress_text(SummaryProgress{Stage::FinishingUp, 37, 3, 40}), "Finishing up (3 of 40 lines remaining)...");
  EXPECT_EQ(progress_text(SummaryProgress{Stage::Finished, 40, 0, 40}), "Finished summary");
  EXPECT_EQ(progress_text(SummaryProgress{}), "No output yet...");
  EXPECT_EQ(ai::output_summary::toggle_label(true), "View raw output");
  EXPECT_EQ(ai::output_summary::toggle_label(false), "View summary");
}

}  // namespace
}  // namespace kivo
