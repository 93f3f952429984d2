// The row buffer's two orientations, and the erase paths that reset cell ranges, checked by
// running the same output through grids that differ only in a feature flag. Every piece of output
// must also leave the row buffer's and flat storage's invariants intact.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "features/feature_flag.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {
namespace {

namespace features = kivo_core::features;
using ansi::DiscardingReplyWriter;
using ansi::Processor;

class Flags {
 public:
  Flags(bool flat, bool sequential)
      : flat_(features::is_enabled(features::FeatureFlag::FlatStorage)),
        sequential_(features::is_enabled(features::FeatureFlag::SequentialStorage)) {
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
    features::set_enabled(features::FeatureFlag::SequentialStorage, sequential);
  }
  ~Flags() {
    features::set_enabled(features::FeatureFlag::FlatStorage, flat_);
    features::set_enabled(features::FeatureFlag::SequentialStorage, sequential_);
  }

 private:
  bool flat_;
  bool sequential_;
};

using CellRecord = std::tuple<std::string, std::uint16_t, std::uint32_t, std::uint32_t>;

// Every cell of every row, with its text and style. A blank is a blank whether it was never
// written or is a space: flat storage hands blanks before text back as spaces.
std::vector<std::vector<CellRecord>> contents(const GridHandler& g) {
  std::vector<std::vector<CellRecord>> rows;
  for (std::uint64_t r = 0; r < g.total_rows(); ++r) {
    RowRef row = g.row(r);
    auto& out = rows.emplace_back();
    for (std::size_t c = 0; c < row->size(); ++c) {
      const Cell& cell = (*row)[c];
      if ((cell.c == 0 || cell.c == U' ') && cell.visible_flags() == 0 && cell.fg_bits == 0) {
        out.emplace_back("", 0, 0, cell.bg_bits);
        continue;
      }
      out.emplace_back(row->text(c), cell.visible_flags() & ~kivo_terminal::model::grid::flags::CURSOR_MARK,
                       cell.fg_bits, cell.bg_bits);
    }
  }
  return rows;
}

// Random output that scrolls whole screens and regions both ways, edits lines, clears, erases
// in coloured and default backgrounds and resizes, in pieces of the given kinds.
std::vector<std::string> corpus(unsigned seed, bool with_resizes) {
  std::mt19937 rng(seed);
  const std::vector<std::string> pieces = {
      "hello", "wide \xe4\xb8\xad!", "\r\n", "\r\n", "\n", "\x1b[2;5r", "\x1b[r", "\x1bM", "\x1b[3L", "\x1b[2M",
      "\x1b[41m", "\x1b[0m", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[4X", "\x1b[3P", "\x1b[2@", "\x1b[J",
      "\x1b[1J", "\x1b[3S", "\x1b[2T", "\x1b[5;3H", "\x1b[H", "\x1b[20C", "e\xcc\x81", "\x1b[2J",
      "\x1b[3J", "\x1b" "c", "0123456789abcdef"};
  std::vector<std::string> out;
  for (int i = 0; i < 3000; ++i) {
    if (with_resizes && rng() % 150 == 0) {
      out.push_back("resize " + std::to_string(3 + rng() % 6) + " " + std::to_string(4 + rng() % 12));
      continue;
    }
    out.push_back(pieces[rng() % pieces.size()]);
  }
  for (int i = 0; i < 12; ++i) out.push_back("last lines\r\n");
  return out;
}

std::vector<std::vector<CellRecord>> run(const std::vector<std::string>& output, bool flat, bool sequential,
                                         std::uint64_t scrollback) {
  Flags flags(flat, sequential);
  GridHandler g(GridSize{6, 10, 8, 16}, scrollback, {}, false, true, false);
  EXPECT_EQ(g.storage().sequential(), sequential);
  Processor processor;
  DiscardingReplyWriter writer;
  for (const std::string& piece : output) {
    if (piece.starts_with("resize ")) {
      std::uint64_t lines = 0, columns = 0;
      std::sscanf(piece.c_str(), "resize %lu %lu", &lines, &columns);
      g.resize(GridSize{lines, columns, 8, 16});
    } else {
      processor.advance(g, piece, writer);
    }
    g.storage().check_invariants();
    g.flat_storage().check_invariants();
  }
  return contents(g);
}

TEST(StorageOrientation, TopFirstAndBottomFirstHoldTheSameRows) {
  for (const bool flat : {false, true}) {
    for (const std::uint64_t scrollback : {0u, 7u, 1000u}) {
      for (const bool resizes : {false, true}) {
        const auto output = corpus(11 + static_cast<unsigned>(scrollback), resizes);
        const auto bottom_first = run(output, flat, false, scrollback);
        const auto top_first = run(output, flat, true, scrollback);
        ASSERT_EQ(top_first, bottom_first) << "flat " << flat << " scrollback " << scrollback << " resizes " << resizes;
        if (scrollback > 0) {
          ASSERT_GT(bottom_first.size(), 10u) << "history was kept";
        }
      }
    }
  }
}

TEST(StorageOrientation, BottomFirstIsTheDefault) {
  GridHandler g(GridSize{3, 4, 8, 16}, 10, {}, false, true, false);
  EXPECT_FALSE(g.storage().sequential());
}

// Erasing ranges of cells in the default and a coloured background gives the same cells as long
// as the rows are on screen and once they have moved into flat storage.
TEST(ErasingRanges, ScreenAndHistoryAgreeWithFlatStorageOnAndOff) {
  const std::vector<std::string> output = {
      "abcdefghij", "\x1b[44m\x1b[2K", "\x1b[0m\x1b[5G\x1b[K", "\r\n", "0123456789", "\x1b[3G\x1b[4X",
      "\x1b[42m\x1b[8G\x1b[K\x1b[0m", "\x1b[2G\x1b[1K", "\r\n", "\x1b[41mred\x1b[0m\x1b[2G\x1b[K", "\r\n",
      "\x1b[43m\x1b[K\x1b[0m\x1b[6G\x1b[K", "\r\n\r\n\r\n\r\n\r\n\r\n"};
  const auto off = run(output, false, false, 100);
  const auto on = run(output, true, false, 100);
  ASSERT_EQ(on, off);
  // Row 0: blue from the line clear up to column 3, default from the clear at column 4 on.
  ASSERT_GE(off.size(), 4u);
  EXPECT_NE(std::get<3>(off[0][3]), 0u);
  EXPECT_EQ(off[0][4], CellRecord("", 0, 0, 0));
  // Row 3: columns 0-4 blank in yellow, the rest default.
  EXPECT_NE(std::get<3>(off[3][4]), 0u);
  EXPECT_EQ(off[3][5], CellRecord("", 0, 0, 0));
  // Row 1: "0 1" erased at 2-5 in the default colours, 7.. in green.
  EXPECT_EQ(std::get<0>(off[1][6]), "6");
  EXPECT_NE(std::get<3>(off[1][9]), 0u);
}

}  // namespace
}  // namespace kivo::terminal::model::grid
