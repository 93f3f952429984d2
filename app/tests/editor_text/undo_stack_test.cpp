#include <gtest/gtest.h>

#include <string>

#include "editor/view/model/buffer/undo.h"

namespace {

using namespace kivo::editor::buffer;
using namespace std::chrono_literals;

// Drives the UI clock by hand for the length of a test.
struct Fixture {
  Fixture() {
    kivoui::set_monotonic_clock([this] { return now; });
  }
  ~Fixture() { kivoui::set_monotonic_clock({}); }
  kivoui::Instant now{};
  UndoStack<std::string> stack{"base"};
};

TEST(UndoStack, RecordingsMergeByKindAndTheWindowFromTheLatestRecording) {
  struct Case {
    UndoGroupKind first, second;
    std::chrono::milliseconds gap;
    std::size_t entries;  // Base included.
  };
  const Case cases[] = {
      {0, 0, 400ms, 2},  // Within 500 ms: one entry.
      {0, 0, 499ms, 2},
      {0, 0, 500ms, 3},  // Exactly 500 ms does not merge.
      {0, 0, 900ms, 3},
      {2, 2, 0ms, 3},    // A never-merging kind.
      {0, 3, 0ms, 3},    // Kinds must be equal.
      {24, 24, 0ms, 3},  // Checkpoints never merge.
      {30, 30, 0ms, 2},  // Every kind above 27 merges.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.first) << "," << int(c.second) << " " << c.gap.count() << " ms");
    Fixture f;
    f.stack.record(c.first, {1}, "after 1");
    f.now += c.gap;
    f.stack.record(c.second, {2}, "after 2");
    EXPECT_EQ(f.stack.entries().size(), c.entries);
  }

  // A run with pauses below 500 ms stays one entry however long; undo reverses it at once.
  Fixture f;
  for (std::uint64_t id = 1; id <= 5; ++id, f.now += 400ms) f.stack.record(0, {id}, "after " + std::to_string(id));
  ASSERT_EQ(f.stack.entries().size(), 2u);
  auto step = f.stack.undo();
  ASSERT_TRUE(step);
  EXPECT_EQ(step->edit_ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(step->selections, "base");
  EXPECT_FALSE(f.stack.undo());
  auto again = f.stack.redo();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->edit_ids, step->edit_ids);
  EXPECT_EQ(again->selections, "after 5");
  EXPECT_FALSE(f.stack.redo());
}

TEST(UndoStack, UndoneEntriesSelectionChangesAndTheLimit) {
  Fixture f;
  EXPECT_FALSE(f.stack.undo());
  EXPECT_FALSE(f.stack.redo());
  f.stack.record(0, {1}, "a");
  f.stack.record(0, {2}, "b");  // Merged.
  f.stack.undo();
  f.stack.record(0, {3}, "c");  // After an undo: a new entry, the undone one dropped.
  EXPECT_EQ(f.stack.entries().size(), 2u);
  EXPECT_EQ(f.stack.entries().back().edit_ids, (std::vector<std::uint64_t>{3}));
  EXPECT_FALSE(f.stack.redo());

  // A selections-only change in between separates two quick recordings.
  f.stack.replace_current_selections("moved");
  f.stack.record(0, {4}, "d");
  EXPECT_EQ(f.stack.entries().size(), 3u);

  // Twenty unmerged recordings push the base out; at most 19 undos succeed.
  Fixture full;
  for (std::uint64_t id = 1; id <= 20; ++id) full.stack.record(2, {id}, "s");
  EXPECT_EQ(full.stack.entries().size(), 20u);
  int undos = 0;
  while (full.stack.undo()) ++undos;
  EXPECT_EQ(undos, 19);
}

}  // namespace
