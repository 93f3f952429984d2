// The row buffer's invariant check names what its accessors can break: the screen's size, the
// width of its rows, and a row's own invariants. Random output keeps them (see orientation_test).
#include <gtest/gtest.h>

#include "terminal/model/grid/storage.h"

namespace kivo::terminal::model::grid {
namespace {

TEST(StorageInvariantsDeathTest, BrokenShapesAndRowsNameTheInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*breaks)(Storage&);
    const char* message;
  };
  const Case cases[] = {
      {"more screen lines than rows", [](Storage& s) { s.set_lines(s.len() + 1); }, "1 <= lines"},
      {"no columns", [](Storage& s) { s.set_columns(0); }, "at least one column"},
      {"rows narrower than the columns", [](Storage& s) { s.set_columns(s.columns() + 1); }, "one per column"},
      {"a row written past its occupied cells", [](Storage& s) { s.screen(1)[4].c = U'x'; }, "at or after occ"},
  };
  for (const Case& c : cases) {
    Storage storage(3, 8, 10, false);
    storage.check_invariants();
    c.breaks(storage);
    EXPECT_DEATH(storage.check_invariants(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid
