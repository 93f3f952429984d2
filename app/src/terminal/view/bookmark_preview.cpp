/*
 * Shortens a bookmarked block's command and output and builds the card that shows them. The text
 * version splits strings, while the block version counts lines in the grid and reads only the rows
 * it needs; both fill the same record, which the renderer turns into elements.
 */
#include "terminal/view/bookmark_preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "terminal/model/grid/logical_line.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"

namespace kivo::terminal::view {
namespace {

// The pieces are views into `text` and live only as long as it does. Empty text gives one empty
// piece, and "a\n" gives "a" and an empty piece, so the result is never empty and front() and
// back() are valid.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto newline = text.find('\n');
    out.push_back(text.substr(0, newline));
    if (newline == std::string_view::npos) return out;
    text.remove_prefix(newline + 1);
  }
}

std::string omitted_notice(std::size_t lines) { return "(" + std::to_string(lines) + " lines omitted)..."; }

}  // namespace

kivo_core::ui::color::Color bookmark_marker_color(const kivo_core::ui::color::Fill& accent, bool hovered) {
  auto color = accent.to_color();
  if (hovered) return color;
  auto dim = [](std::uint8_t channel) {
    // Rounding up takes a full channel of 255 from 122.4 to 123. Alpha is passed on undimmed.
    return static_cast<std::uint8_t>(std::clamp(std::ceil(channel * 0.48), 0.0, 255.0));
  };
  return {dim(color.r), dim(color.g), dim(color.b), color.a};
}

BookmarkPreviewText bookmark_preview_text(std::optional<std::string> working_directory, std::string_view command,
                                          std::string_view output) {
  BookmarkPreviewText text;
  text.working_directory = std::move(working_directory);
  const auto command_pieces = pieces(command);
  text.command = command_pieces.size() < 2 ? std::string(command) : std::string(command_pieces.front()) + "...";
  const auto output_pieces = pieces(output);
  if (output_pieces.size() < 4) {
    text.output = std::string(output);
  } else {
    // With five pieces, three are omitted and the last two are joined again by the newline that
    // the split removed.
    const std::size_t omitted = output_pieces.size() - 2;
    text.omitted_notice = omitted_notice(omitted);
    text.output = std::string(output_pieces[output_pieces.size() - 2]) + "\n" + std::string(output_pieces.back());
  }
  return text;
}

BookmarkPreviewText bookmark_preview_of(const model::block::Block& block) {
  const model::grid::GridHandler& grid = block.output_grid().grid();
  const std::uint64_t rows = block.output_grid().content_lines();
  const auto read = [&](std::uint64_t first) {
    model::grid::GridHandler::TextOptions options;
    options.all_rows = true;
    return grid.text_in_rows({first, 0}, {rows - 1, grid.columns() - 1}, options);
  };
  // Must come before any read: the end point is rows - 1 and columns - 1, which would wrap around
  // on zero.
  if (rows == 0 || grid.columns() == 0) return bookmark_preview_text(block.pwd, block.command_text(), "");
  std::size_t lines = 0;
  // A row starts a new line unless the row above wraps into it. With six rows where rows 1 and 4
  // wrap, lines start at rows 0, 1, 3 and 4, which makes four.
  for (std::uint64_t r = 0; r < rows; ++r) lines += r == 0 || !grid.row_wraps(r - 1);
  if (lines < 4) return bookmark_preview_text(block.pwd, block.command_text(), read(0));
  const std::uint64_t last = model::grid::logical_line_start(grid, rows - 1);
  BookmarkPreviewText text = bookmark_preview_text(block.pwd, block.command_text(), "");
  text.omitted_notice = omitted_notice(lines - 2);
  // The row just above the last line's start belongs to the line before it, so its logical start
  // is where the two shown lines begin: in the six-row example last is 4 and the read starts at
  // row 3. Four or more lines guarantee that last is above zero.
  text.output = read(model::grid::logical_line_start(grid, last - 1));
  return text;
}

kivoui::elements::ElementPtr render_bookmark_preview(const BookmarkPreviewText& text,
                                                     const kivo_core::ui::theme::KivoTheme& theme,
                                                     kivoui::fonts::FamilyId font_family, float font_size) {
  namespace el = kivoui::elements;
  using element_parts::scaled;
  namespace th = kivo_core::ui::theme;
  // Chosen for the 10 % overlay, a little stronger than the card's own 5 %.
  const auto base = th::main_text_color(theme, kivo_core::ui::color::Fill::solid(th::foreground_overlay_10(theme)));
  // `above` is the padding over the text, which is how the lines of the card are spaced.
  const auto line = [&](std::string value, float size, kivo_core::ui::color::Color color, float above) {
    auto t = std::make_unique<el::Text>(std::move(value), font_family, size);
    t->with_color(color).with_line_height_ratio(1.2f);
    el::Container box(std::move(t));
    box.with_padding({above, 0, 0, 0});
    return box.finish();
  };
  auto column = el::Flex::column();
  if (text.working_directory) column.child(line(*text.working_directory, 0.9f * font_size, scaled(base, 0.9f), 0));
  column.child(line(text.command, font_size, scaled(base, 0.9f), 10));
  if (text.omitted_notice) column.child(line(*text.omitted_notice, 0.9f * font_size, scaled(base, 0.6f), 10));
  column.child(line(text.output, font_size, scaled(base, 0.9f), 5));
  el::Container padded(column.finish());
  padded.with_padding(el::Edges::all(16));
  // The width is fixed, since minimum and maximum are equal, while the height follows the text up
  // to its limit.
  auto sized = std::make_unique<el::ConstrainedBox>(
      padded.finish(), el::SizeConstraint{{kBookmarkPreviewWidth, 0}, {kBookmarkPreviewWidth, kBookmarkPreviewMaxHeight}});
  el::Container frame(std::move(sized));
  frame.with_background(th::foreground_overlay_5(theme))
      .with_border(kivoui::scene::Border::all(1, scaled(theme.foreground, 0.1f)))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6));
  return frame.finish();
}

}  // namespace kivo::terminal::view
