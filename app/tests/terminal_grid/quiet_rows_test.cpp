// Rows that printing keeps quiet are skipped by the secret scan. The same output must leave the
// same secrets as a scan that reads every line: a matcher with a custom pattern that never
// matches has neither the byte pre-check nor the skip.
#include <algorithm>
#include <random>
#include <tuple>

#include "grid_fixture.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/secrets.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Found = std::vector<std::tuple<Point, Point, std::string>>;

Found found(const GridHandler& g) {
  Found out;
  for (const auto& [handle, s] : g.secret_index().all()) out.emplace_back(s.start, s.end, s.text);
  std::sort(out.begin(), out.end());
  return out;
}

// Output in chunks that write quiet words, secrets, and text through every other write path
// (insert mode, the line-drawing set, wide and combining characters, the test pattern) over the
// same rows, with erases, shifts, scrolling and wrapping between them.
std::vector<std::string> random_output(unsigned seed, int lines, int columns) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<const char*> options) {
    return std::string(*(options.begin() + rng() % options.size()));
  };
  auto quiet_word = [&] {
    std::string w;
    for (int i = 1 + static_cast<int>(rng() % 9); i > 0; --i) w += "abcxyz ,;!?()'\"/+"[rng() % 17];
    return w;
  };
  std::vector<std::string> chunks;
  for (int c = 0; c < 160; ++c) {
    std::string chunk;
    for (int op = 1 + static_cast<int>(rng() % 6); op > 0; --op) {
      switch (rng() % 16) {
        case 0: case 1: case 2:
          chunk += "\x1b[" + std::to_string(1 + rng() % lines) + ";" + std::to_string(1 + rng() % columns) + "H";
          break;
        case 3: case 4: case 5: chunk += quiet_word(); break;
        case 6:
          chunk += pick({"10.0.0.7", "ip 192.168.1.20 ", "00:1A:2B:3C:4D:5E", "ghp_abcdefghijklmnopqrstuvwxyz0123456789",
                         "42", "Upper", "a.b"});
          break;
        case 7: chunk += pick({"\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[J", "\x1b[1J"}); break;
        case 8: chunk += pick({"\x1b[3X", "\x1b[2@", "\x1b[4P", "\x1b[L", "\x1b[M"}); break;
        case 9: chunk += "\r\n"; break;
        case 10: chunk += std::string(static_cast<std::size_t>(columns + 3), 'w'); break;
        case 11: chunk += pick({"\x1b[4h10.0.0.9\x1b[4l", "\x1b[4hab\x1b[4l", "\x1b(0qx1.2.3.4\x1b(B"}); break;
        case 12: chunk += pick({"\xe4\xb8\xad", "e\xcc\x81", "\xf0\x9f\x98\x80", "\t", "\b"}); break;
        case 13: chunk += pick({"\x1b[7m", "\x1b[0m", "\x1b[41m", "\x1b[1;32m"}); break;
        case 14: chunk += pick({"\x1b#8", "\x1b[2J", "\x1bM", "\x1b[2;5r", "\x1b[r"}); break;
        default: chunk += pick({"\x1b[?6h", "\x1b[?6l", "\x1b[?7l", "\x1b[?7h", "\x1b" "7", "\x1b" "8"}); break;
      }
    }
    chunks.push_back(std::move(chunk));
  }
  return chunks;
}

struct Outcome {
  std::vector<Found> secrets;  // after each chunk
  std::size_t quiet_rows = 0;  // screen rows seen quiet, over all chunks
};

Outcome run(const std::vector<std::string>& chunks, int lines, int columns) {
  GridHandler g = make_grid(static_cast<std::uint64_t>(lines), static_cast<std::uint64_t>(columns), 40);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;
  Outcome out;
  for (const std::string& chunk : chunks) {
    processor.advance(g, chunk, writer);
    g.storage().check_invariants();  // quiet rows hold what the hint promises
    out.secrets.push_back(found(g));
    for (std::uint64_t r = g.history_size(); r < g.total_rows(); ++r) out.quiet_rows += g.row(r)->quiet();
  }
  return out;
}

TEST(QuietRows, SkippingThemFindsWhatReadingEveryLineFinds) {
  constexpr int lines = 8, columns = 24;
  for (const bool flat : {false, true}) {
    FlatStorageFlag flag(flat);
    for (unsigned seed = 1; seed <= 6; ++seed) {
      const auto chunks = random_output(seed, lines, columns);
      secrets::set_custom_secret_regexes({});
      ASSERT_TRUE(secrets::default_matcher()->built_in_only());
      const Outcome skipping = run(chunks, lines, columns);
      secrets::set_custom_secret_regexes({"\\x01"});
      ASSERT_FALSE(secrets::default_matcher()->built_in_only());
      const Outcome reading = run(chunks, lines, columns);
      secrets::set_custom_secret_regexes({});
      // The run exercises both kinds of rows.
      EXPECT_GT(skipping.quiet_rows, 0u);
      EXPECT_LT(skipping.quiet_rows, chunks.size() * static_cast<std::size_t>(lines));
      bool any = false;
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        any = any || !reading.secrets[i].empty();
        ASSERT_EQ(skipping.secrets[i], reading.secrets[i]) << "flat " << flat << " seed " << seed << " chunk " << i;
      }
      EXPECT_TRUE(any) << "seed " << seed;
    }
  }
}

// Every write other than quiet printing clears the hint; only full resets set it again.
TEST(QuietRows, EveryOtherWriteClearsTheHint) {
  using kivo_terminal::model::grid::Cell;
  Cell wrapped;
  wrapped.flags = cflags::WRAPPED;
  struct Case {
    const char* name;
    void (*edit)(Row&, const Cell&);
    bool quiet;
  };
  const Case cases[] = {
      {"quiet text", [](Row& r, const Cell&) { r.write_ascii(0, "abc", 3, Cell{}, true); }, true},
      {"other text", [](Row& r, const Cell&) { r.write_ascii(0, "abc", 3, Cell{}); }, false},
      {"quiet text in a wrapping style", [](Row& r, const Cell& w) { r.write_ascii(0, "abc", 3, w, true); }, false},
      {"cell through operator[]", [](Row& r, const Cell&) { r[2].c = U'7'; }, false},
      {"raw cells", [](Row& r, const Cell&) { (void)r.data(); }, false},
      {"put", [](Row& r, const Cell&) { r.put(1, Cell{U'X'}, nullptr); }, false},
      {"combining mark", [](Row& r, const Cell&) { r.push_zerowidth(0, 0x301); }, false},
      {"mark", [](Row& r, const Cell&) { r.set_mark(0, 1); }, false},
      {"erase", [](Row& r, const Cell&) { r.reset_range(0, 4, Cell{}); }, true},
      {"shift", [](Row& r, const Cell&) { r.shift_right(0, 2); }, true},
      {"other text, then reset", [](Row& r, const Cell&) { r.write_ascii(0, "A1", 2, Cell{}); r.reset(Cell{}); }, true},
      {"other text, then blanked", [](Row& r, const Cell&) { r[0].c = U'1'; r.blank_all(Cell{}); }, true},
  };
  for (const Case& c : cases) {
    Row row(8);
    ASSERT_TRUE(row.quiet());
    c.edit(row, wrapped);
    EXPECT_EQ(row.quiet(), c.quiet) << c.name;
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
