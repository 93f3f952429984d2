/*
 * Lists the views of one window and highlights the one whose row is clicked. `read_rows` takes a
 * snapshot of the presenter's view tree, and `render` turns the requested rows into buttons. A
 * click dispatches a `HighlightView` action carrying the window and view ids; the handler added by
 * `register_type` passes the view to that window's presenter and marks the windows for repainting.
 */
#include "debug/view_tree_debug_view.h"

#include "core/app_context.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/scroll/scrollable.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "presenter/presenter.h"

namespace kivoui::debug {

namespace {

constexpr float row_font_size = 13;
constexpr float row_line_height_ratio = 1.2f;
constexpr Color hovered_row{0, 143, 143, 255};

}  // namespace

std::string ViewTreeDebugView::row_label(const ViewTreeRow& row) {
  return std::string(2 * row.depth, ' ') + row.name + " (" + row.view.debug() + ")";
}

// Walks the presenter's entries in their order and looks up each view's name in the window record.
// A view that was laid out but is no longer in the record keeps its row, named "?", so the depths
// of the rows around it still make sense.
std::optional<std::vector<ViewTreeRow>> ViewTreeDebugView::read_rows(const AppContext& app, WindowId window) {
  auto presenter = app.presenter(window);
  const core::Window* record = app.window(window);
  if (!presenter || !record || !record->root_view) return std::nullopt;
  std::vector<ViewTreeRow> rows;
  for (const presenter::ViewTreeEntry& entry : presenter->borrow()->view_tree(record->root_view->id())) {
    auto view = record->views.find(entry.view);
    rows.push_back({entry.depth, entry.view, view != record->views.end() ? std::string(view->second->ui_name()) : "?", {}});
  }
  return rows;
}

void ViewTreeDebugView::register_type(AppContext& app) {
  app.add_action<ViewTreeDebugView, HighlightView>([](ViewTreeDebugView&, const HighlightView& action, ViewContext& cx) {
    // The presenter is found by the window id in the action, not by the debugger's own window. If
    // it is gone, the highlight is skipped and the windows are still marked.
    if (auto presenter = cx.app.presenter(action.window)) presenter->borrow_mut()->set_highlighted_view(action.view);
    // The inspected window repaints with the highlight.
    for (WindowId window : cx.app.window_ids()) cx.app.mark_all_views_updated(window);
  });
}

elements::ElementPtr ViewTreeDebugView::render(const AppContext&) const {
  // Rows, font and window id are captured by value, so the callback does not depend on this view
  // when the list calls it.
  auto build_rows = [rows = rows_, font = row_font_, window = inspected_.window](
                        std::optional<ViewKey>, elements::RowRange range, const AppContext&) {
    std::vector<elements::ElementPtr> items;
    for (std::size_t i = range.start; i < range.end && i < rows.size(); ++i) {
      const ViewTreeRow& row = rows[i];
      auto hoverable = elements::Button::build(row.mouse_state, [&](const elements::MouseState& state) {
        elements::ElementPtr label;
        if (font) {
          label = elements::Text(row_label(row), *font, row_font_size)
                      .with_line_height_ratio(row_line_height_ratio)
                      .with_color(Color::white())
                      .finish();
        } else {
          // A blank row is 13 * 1.2 = 15.6 high, matching the font size and line height ratio of a
          // text row.
          label = std::make_unique<elements::ConstrainedBox>(
              std::make_unique<elements::Empty>(),
              elements::SizeConstraint::strict({0, row_font_size * row_line_height_ratio}));
        }
        elements::Container box(std::move(label));
        box.with_background(state.is_hovered ? hovered_row : Color::transparent());
        return std::make_unique<elements::Container>(std::move(box));
      });
      // Window and view id are copied into the click handler because `row` is a reference that is
      // only good while the rows are being built.
      hoverable.on_click([window, view = row.view](presenter::EventContext& ctx, const AppContext&, Vec2) {
        ctx.dispatch_typed_action(HighlightView(window, view));
      });
      items.push_back(hoverable.finish());
    }
    return items;
  };
  auto list = std::make_unique<elements::UniformList>(list_state_, rows_.size(), inspected_, std::move(build_rows));
  elements::Scrollable scrollable(std::move(list), Axis::vertical, scrollbar_);
  scrollable.with_fills(Color{255, 255, 255, 0x32}, Color{255, 255, 255, 0x96}, Color{0, 0, 0, 255}).with_padding(2, 2);

  elements::Container inner(scrollable.finish());
  inner.with_padding(elements::Edges::all(8));
  // Alignment (-1, -1) keeps the list at the top left, while `Align` takes up the whole finite
  // space, so the black background also fills the area beside and below a short list.
  elements::Container outer(std::make_unique<elements::Align>(std::make_unique<elements::Container>(std::move(inner)),
                                                              Vec2{-1, -1}));
  // `Edges` starts with the top, so this leaves 25 free above the list.
  outer.with_background(Color{0, 0, 0, 255}).with_padding({25, 0, 0, 0});
  return std::make_unique<elements::Container>(std::move(outer));
}

elements::ElementPtr DebugRootView::render(const AppContext&) const {
  return std::make_unique<presenter::ChildView>(hosted_.id());
}

}  // namespace kivoui::debug
