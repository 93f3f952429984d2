// Drives a grid with arbitrary operations: printing (ASCII runs, wide characters, combining
// marks), cursor moves, erasing, line editing, scroll regions, modes, resizes, finishing,
// truncation and output filters, with flat storage on and off. Every state must keep the grid's
// invariants: its storage's own checks, and the ones below, read back through the public queries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "features/feature_flag.h"
#include "grid_invariants.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using namespace kivo::terminal::model;
using namespace kivo::terminal::model::grid;
namespace cflags = kivo_terminal::model::grid::flags;

// Reads the input as a small program for one grid. The leading bytes choose the storage flag, the
// size and other construction values; after that each step takes an operation byte, an argument
// byte and, for a few operations, one more. Reader keeps the position that all of these share.
// After each step check walks the whole grid and traps on the first broken rule, so a failure
// points at the operation that caused it.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool done() const { return pos >= size; }
  // Past the end this gives 0 and leaves pos alone, so a last operation with missing arguments
  // still runs.
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
};

// Two-cell characters, zero-width marks and joiners, and control codes (tab, DEL, 0x9B) sent
// through the printing path, next to ordinary letters.
constexpr char32_t samples[] = {U'a', U'\u4e2d', U'\u0301', U'\ufe0f', U'\u2764', U'\U0001F600', U'\t',
                                U'\u200b', U'q', U'\u00e9', 0x7f, 0x9b};

void check(const GridHandler& g) {
  check_grid_invariants(g);
  // Has to come before the rest: with 0 columns, columns() - 1 at the end would wrap around.
  if (g.columns() == 0 || g.visible_rows() == 0) __builtin_trap();
  if (g.cursor().point.line >= g.visible_rows() || g.cursor().point.col >= g.columns()) __builtin_trap();
  for (std::uint64_t r = 0; r < g.total_rows(); ++r) {
    RowRef row = g.row(r);
    if (!row || row->size() != g.columns() || row->occ() > row->size()) __builtin_trap();
    // The plain prefix that flat storage copies as bytes: printable ASCII in cell 0's style.
    if (row->plain() > row->occ()) __builtin_trap();
    // plain() is at most occ(), which is at most size(), so these indexes are in range; a count of
    // 0 never touches cell 0.
    for (std::size_t c = 0; c < row->plain(); ++c) {
      const auto& cell = (*row)[c];
      const auto& first = (*row)[0];
      if (cell.c < 0x20 || cell.c > 0x7E || cell.flags != first.flags || cell.reserved != first.reserved ||
          cell.fg_bits != first.fg_bits || cell.bg_bits != first.bg_bits) {
        __builtin_trap();
      }
    }
    // A quiet row, which the secret scan skips, holds no byte a built-in secret needs, no extra,
    // no wide half, and does not wrap.
    if (row->quiet()) {
      if (row->has_extras() || row->wraps()) __builtin_trap();
      for (std::size_t c = 0; c < row->size(); ++c) {
        const auto& cell = (*row)[c];
        const char byte = static_cast<char>(cell.c);
        // The range test runs first because the cast keeps only the low byte: U+0161 would
        // otherwise be judged as 'a'.
        if (cell.c >= 0x80 || (cell.flags & (cflags::STRUCTURAL | cflags::WRAPPED)) ||
            secrets::may_hold_built_in_secret(std::string_view(&byte, 1))) {
          __builtin_trap();
        }
      }
    }
  }
  // The filter's rows map one to one, and a width-independent point leads back to its cell.
  if (const DisplayedOutput* shown = g.displayed_output()) {
    for (std::uint64_t d = 0; d < shown->displayed_row_count(); ++d) {
      const auto absolute = shown->absolute_row(d);
      // Only displayed rows are walked, since a filtered-out row has no displayed number to come
      // back to.
      if (!absolute || shown->displayed_row(*absolute) != d) __builtin_trap();
    }
  }
  // The last cell depends on the wrapping of the rows before it in its logical line, so a
  // miscounted wrap there shows up here.
  const Point last{g.total_rows() - 1, g.columns() - 1};
  const Point logical = g.logical_line_point(last);
  if (g.point_at_logical_line(logical.row, logical.col) != last) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  namespace features = kivo_core::features;
  // Set either way on each run, so the choice made by the previous input in the same process does
  // not carry over.
  features::set_enabled(features::FeatureFlag::FlatStorage, in.byte() & 1);
  const std::uint64_t lines = 1 + in.byte() % 12;
  const std::uint64_t cols = 1 + in.byte() % 16;
  GridHandler g(GridSize{lines, cols, 8, 16}, in.byte() % 40, {}, in.byte() % 5 == 0, false, false);
  ansi::DiscardingReplyWriter writer;
  while (!in.done()) {
    const std::uint8_t op = in.byte();
    const std::uint8_t arg = in.byte();
    switch (op % 32) {
      case 0: {
        std::string run(1 + arg % 40, 'x');
        // Cycles through printable ASCII only, 0x20 to 0x7E: arg 94 starts at '~' and goes on with
        // a space. A run of up to 40 can span several rows.
        for (std::size_t i = 0; i < run.size(); ++i) run[i] = static_cast<char>(0x20 + (arg + i) % 95);
        g.input_ascii(run);
        break;
      }
      case 1: g.input(samples[arg % std::size(samples)]); break;
      // Targets may lie outside the grid; check then requires the cursor to be inside it.
      case 2: g.goto_point(VisibleRow(arg % 20), Column(in.byte() % 20)); break;
      case 3: g.move_up(1 + arg % 5); break;
      case 4: g.move_down(1 + arg % 5); break;
      case 5: g.move_forward(1 + arg % 5); break;
      case 6: g.move_backward(1 + arg % 5); break;
      case 7: g.carriage_return(); g.linefeed(); break;
      case 8: g.reverse_index(); break;
      case 9: g.put_tab(1 + arg % 3); break;
      case 10: g.backspace(); break;
      case 11: g.erase_chars(1 + arg % 20); break;
      case 12: g.delete_chars(1 + arg % 20); break;
      case 13: g.insert_blank(1 + arg % 20); break;
      case 14: g.clear_line(static_cast<ansi::LineClearMode>(arg % 3)); break;
      case 15: g.clear_screen(static_cast<ansi::ClearMode>(arg % 4)); break;
      case 16: g.insert_blank_lines(1 + arg % 6); break;
      case 17: g.delete_lines(1 + arg % 6); break;
      // The top may be below the bottom, or either beyond the grid, as with 11 and 3.
      case 18: g.set_scrolling_region(VisibleRow(arg % 12), VisibleRow(in.byte() % 14)); break;
      case 19: {
        static constexpr ansi::Mode::Kind modes[] = {ansi::Mode::Kind::Insert, ansi::Mode::Kind::Origin,
                                                     ansi::Mode::Kind::LineWrap, ansi::Mode::Kind::LineFeedNewLine,
                                                     ansi::Mode::Kind::DECCOLM};
        const ansi::Mode mode{modes[arg % std::size(modes)]};
        // The high bit chooses set or unset: 0x83 sets modes[131 % 5], which is Origin.
        if (arg & 0x80) g.set_mode(mode); else g.unset_mode(mode);
        break;
      }
      case 20: g.save_cursor_position(); break;
      case 21: g.restore_cursor_position(); break;
      // Unlike the starting size, either dimension can be 0 here, yet check traps if the grid then
      // reports no rows or columns.
      case 22: g.resize(GridSize{static_cast<std::uint64_t>(arg % 14), static_cast<std::uint64_t>(in.byte() % 18), 8, 16}); break;
      case 23: g.scroll_up(1 + arg % 6); break;
      case 24: g.scroll_down(1 + arg % 6); break;
      case 25: g.decaln(); break;
      case 26: g.reset_and_clear(); break;
      case 27: g.device_status(writer, 6); break;
      case 28:
        g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Background,
                                        kivo_terminal::model::grid::Color::indexed(arg)});
        break;
      // The extra 1 lets the row be one past the last.
      case 29: g.set_mark(arg % (g.total_rows() + 1), in.byte() % 20, 1); break;
      case 30:
        // Remainders 3 to 7 do nothing, which leaves finishing and filtering rarer than other
        // operations. Arg 0x41 sets a filter with 65 % 3 = 2 and the flag on.
        if (arg % 8 == 0) g.mark_finished();
        if (arg % 8 == 1) g.set_filter(std::make_shared<re2::RE2>("x|a"), arg % 3, arg & 0x40);
        if (arg % 8 == 2) g.apply_filter();
        break;
      case 31: if (arg % 8 == 0) g.truncate_columns_to_cursor(); break;
    }
    check(g);
  }
  // Also covers an input too short for any operation, which would otherwise reach no check.
  GridHandler copy = g;
  copy.resize(GridSize{5, 7, 8, 16});
  check(copy);
  return 0;
}
