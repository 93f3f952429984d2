// A block read as one text across its grids.
#include <vector>

#include "terminal/model/block/block.h"

namespace kivo::terminal::model::block {

namespace {

// Rows first..last (inclusive) of one grid: a whole grid, or one side of the command grid cut
// after the prompt.
struct Segment {
  const grid::GridHandler* grid = nullptr;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // first > last: nothing

  // An empty grid is carried by the flag: 0..0 alone would mean one row, and lines - 1 would wrap
  // around at zero.
  static Segment whole(const BlockGrid& g) {
    const std::uint64_t lines = g.content_lines();
    return Segment{&g.grid(), 0, lines == 0 ? 0 : lines - 1, lines == 0};
  }
  Segment(const grid::GridHandler* g, std::uint64_t f, std::uint64_t l, bool empty = false)
      : grid(g), first(f), last(l), empty_(empty || f > l) {}
  Segment() = default;

  grid::Point absolute(grid::Point relative) const { return {relative.row + first, relative.col}; }
  grid::Point end() const { return {last, grid->columns() - 1}; }
  bool empty() const { return empty_; }

  std::string read(grid::Point from, grid::Point to) const {
    if (empty_) return {};
    // The column is limited only on the last row, after the row itself has been clamped. An end
    // before the start reads as nothing.
    to.row = std::min(to.row, last);
    if (to.row == last) to.col = std::min(to.col, grid->columns() - 1);
    if (from > to) return {};
    return grid->text_in_rows(from, to, grid::GridHandler::TextOptions{});
  }

 private:
  bool empty_ = true;
};

}  // namespace

// Builds the list of segments between the two points in reading order, then joins their texts. The
// first segment is read from start, the last up to end, the others in full or cut by the limit. A
// pair of kinds with no branch below, such as Output to Rprompt, leaves the list empty and gives
// an empty string.
std::string Block::text_between(BlockGridPoint start, BlockGridPoint end, bool limit, std::uint64_t max_lines) const {
  using K = BlockGridKind;
  const Segment rprompt = Segment::whole(rprompt_grid_);
  const Segment output = Segment::whole(output_grid_);
  const Segment command = Segment::whole(command_grid());
  // Where reading starts and ends inside the first and the last segment, made relative to it.
  grid::Point from = start.point;
  grid::Point to = end.point;
  std::vector<Segment> parts;

  const auto* marked = std::get_if<prompt_end::At>(&header_.prompt_end());
  const std::uint64_t total = command_grid().grid().total_rows();
  std::optional<std::uint64_t> p;
  // The prompt part ends with the row of the prompt's last cell. Counting the line break as one
  // more prompt row would put the command's first row into the prompt, and the right prompt
  // after it.
  if (marked) p = marked->point.row;
  // The command grid is split only if a row follows the prompt's last one: a prompt ending on row
  // 0 of a one-row grid stays whole. The cut falls between rows, so command text on the prompt's
  // last row is read with the prompt.
  if (p && *p + 1 < total) {
    const std::uint64_t last_command_row = command.empty() ? 0 : command.last;
    const Segment prompt_part(&command_grid().grid(), 0, *p);
    // max() keeps the range in order, and the flag says whether there are command rows at all.
    const Segment command_part(&command_grid().grid(), *p + 1, std::max(last_command_row, *p + 1),
                               command.empty() || last_command_row <= *p);
    // The command part starts at row p + 1, so points into it are shifted: with p = 1, grid row 4
    // becomes row 2. The clamp keeps the unsigned subtraction from wrapping.
    auto relative_end = [&] { to.row = to.row > *p ? to.row - *p - 1 : 0; };
    if (start.kind == K::Rprompt && end.kind == K::Rprompt) {
      parts = {rprompt};
    } else if (start.kind == K::Rprompt && end.kind == K::PromptAndCommand) {
      parts = {rprompt, command_part};
      relative_end();
    } else if (start.kind == K::Rprompt && end.kind == K::Output) {
      parts = {rprompt, command_part, output};
    } else if (start.kind == K::PromptAndCommand && end.kind == K::Rprompt) {
      parts = {prompt_part, rprompt};
    } else if (start.kind == K::PromptAndCommand && end.kind == K::PromptAndCommand) {
      // The right prompt is put in only when the range crosses the cut. Otherwise the whole grid
      // is read from row 0 and the points need no shift.
      if (start.point.row <= *p && *p < end.point.row) {
        parts = {prompt_part, rprompt, command_part};
        relative_end();
      } else {
        parts = {command};
      }
    } else if (start.kind == K::PromptAndCommand && end.kind == K::Output) {
      if (*p < start.point.row) {
        parts = {command_part, output};
        from.row -= *p + 1;
      } else {
        parts = {prompt_part, rprompt, command_part, output};
      }
    } else if (start.kind == K::Output && end.kind == K::Output) {
      parts = {output};
    }
  } else {
    if (start.kind == K::Rprompt && end.kind == K::Rprompt) {
      parts = {rprompt};
    } else if (start.kind == K::Rprompt && end.kind == K::Output) {
      parts = {rprompt, output};
    } else if (start.kind == K::PromptAndCommand && end.kind == K::Rprompt) {
      parts = {command, rprompt};
    } else if (start.kind == K::PromptAndCommand && end.kind == K::PromptAndCommand) {
      parts = {command};
    } else if (start.kind == K::PromptAndCommand && end.kind == K::Output) {
      // With no row to cut at, the right prompt follows the entire command grid.
      parts = {command, rprompt, output};
    } else if (start.kind == K::Output && end.kind == K::Output) {
      parts = {output};
    }
  }

  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Segment& s = parts[i];
    // A skipped segment takes its start or end point with it, so its neighbour is read from its
    // own first row or to its own last row.
    if (s.empty()) continue;
    grid::Point a{s.first, 0};
    grid::Point b = s.end();
    if (i == 0) a = s.absolute(from);
    if (i + 1 == parts.size()) b = s.absolute(to);
    // Applies to segments strictly between the first and the last, and keeps their tail of
    // max_lines + 1 rows: with last = 100 and max_lines = 10, rows 90 to 100 remain.
    if (parts.size() > 1 && i != 0 && i + 1 != parts.size() && limit && s.last - s.first > max_lines) {
      a = {s.last - max_lines, 0};
    }
    const std::string text = s.read(a, b);
    if (text.empty()) continue;
    if (!out.empty()) out += '\n';
    out += text;
  }
  return out;
}

std::string Block::full_text(std::uint64_t max_lines) const {
  const std::uint64_t lines = output_grid_.content_lines();
  // The check for zero keeps the row from wrapping; an empty output is then skipped by
  // text_between().
  const grid::Point end{lines == 0 ? 0 : lines - 1, output_grid_.grid().columns() - 1};
  return text_between({BlockGridKind::PromptAndCommand, {0, 0}}, {BlockGridKind::Output, end}, true, max_lines);
}

}  // namespace kivo::terminal::model::block
