/*
 * Draws view-tree rows as a padded, vertically scrolling list on black, with a root view that
 * embeds the list view by its id. `render` hands the list a callback and the row count; the
 * callback builds just the rows of the range it is given. Without a font the rows become empty
 * boxes of a fixed height.
 */
#include "core/view_tree_debugger.h"

#include "core/app_context.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/scroll/scrollable.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "presenter/presenter.h"

namespace kivoui::core {

namespace {

constexpr float row_font_size = 12;
// Height of a blank row: 12 * 1.2 = 14.4.
constexpr float row_height = row_font_size * 1.2f;

}  // namespace

std::string ViewTreeDebugView::row_label(const ViewTreeRow& row) {
  return std::string(2 * row.depth, ' ') + row.name + " (" + row.view.debug() + ")";
}

elements::ElementPtr ViewTreeDebugView::render(const AppContext&) const {
  // The callback holds its own copies of the rows and the font, so it does not reach back into
  // this view when it runs.
  auto build_rows = [rows = rows_, font = row_font_](std::optional<ViewKey>, elements::RowRange range,
                                                      const AppContext&) {
    std::vector<elements::ElementPtr> items;
    // The range is cut at the row count as well, so one that reaches past the end gives fewer
    // items instead of a bad index.
    for (std::size_t i = range.start; i < range.end && i < rows.size(); ++i) {
      elements::ElementPtr row;
      if (font) {
        row = elements::Text(row_label(rows[i]), *font, row_font_size).with_color(Color::white()).finish();
      } else {
        row = std::make_unique<elements::ConstrainedBox>(std::make_unique<elements::Empty>(),
                                                         elements::SizeConstraint::strict({0, row_height}));
      }
      items.push_back(std::move(row));
    }
    return items;
  };
  auto list = std::make_unique<elements::UniformList>(list_state_, rows_.size(), owner_, std::move(build_rows));
  elements::Scrollable scrollable(std::move(list), Axis::vertical, scrollbar_);
  scrollable.with_fills(Color{255, 255, 255, 0x32}, Color{255, 255, 255, 0x96}, Color{0, 0, 0, 255}).with_padding(2, 2);

  elements::Container inner(scrollable.finish());
  inner.with_padding(elements::Edges::all(8));
  elements::Container outer(std::make_unique<elements::Align>(std::make_unique<elements::Container>(std::move(inner)),
                                                              Vec2{-1, -1}));
  outer.with_background(Color{0, 0, 0, 255}).with_padding({25, 0, 0, 0});
  return std::make_unique<elements::Container>(std::move(outer));
}

elements::ElementPtr DebugRootView::render(const AppContext&) const {
  return std::make_unique<presenter::ChildView>(hosted_.id());
}

}  // namespace kivoui::core
