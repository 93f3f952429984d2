/*
 * Checks how a buffer groups changes into batches and what it reports when one closes. A batch is
 * opened for selections or for edits, changes are made, and end_batch returns events: Edited gives
 * old and new ranges, and LocalOperations holds the operations for other replicas. The same
 * buffers serve to test undo steps, the merging of selections and the mapping between offsets and
 * points. Random rounds rebuild the result from a plain string to compare, with fixed seeds so
 * that they can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace {

using namespace kivo::editor::buffer;

// The anchor comes from the buffer as it stands, so a caret in newly added text has to be made
// after the edit: offset 5 exists in xabcy but not in abc.
Selection caret(const Buffer& buffer, std::uint64_t offset) {
  return Selection::caret(buffer.anchor_at(offset, Bias::Left).value());
}

// Start and end are given in text order; `reversed` alone tells that the head is at the start.
Selection range(const Buffer& buffer, std::uint64_t start, std::uint64_t end, bool reversed = false) {
  return Selection{{}, buffer.anchor_at(start, Bias::Left).value(), buffer.anchor_at(end, Bias::Left).value(),
                   reversed, true};
}

TEST(EditorBufferBatch, EventsOfEachKindOfBatch) {
  Buffer buffer(ReplicaId("r"), "abc");
  // Closing with no batch open is allowed and reports nothing, while changing selections without
  // one is refused with an error.
  EXPECT_TRUE(buffer.end_batch().empty());
  EXPECT_EQ(buffer.set_selections(SelectionSet{}).error(), "Cannot change selections outside of a batch");

  // Selections left as they were: nothing to tell.
  buffer.start_selections_batch();
  EXPECT_TRUE(buffer.end_batch().empty());

  buffer.start_selections_batch();
  ASSERT_TRUE(buffer.set_selections(SelectionSet{{caret(buffer, 2)}, true}));
  auto events = buffer.end_batch();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<SelectionsChanged>(events[0]));
  // Refers into `events`, so it must not be read after `events` is assigned again below.
  const auto& sent = *std::get<LocalOperations>(events[1]).operations;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<UpdateSelectionsOperation>(sent[0]).selections.size(), 1u);

  // Two edits: one Edited with the batch's byte, then both operations and the selection update.
  buffer.start_edits_batch(false, 3, 0);
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, "x"));
  // Offsets refer to the text as the edits before have left it: x made abc four characters long,
  // so its end is now 4.
  ASSERT_TRUE(buffer.edit(CharRange{4, 4}, "y"));
  ASSERT_TRUE(buffer.set_selections(SelectionSet{{caret(buffer, 5)}, true}));
  events = buffer.end_batch();
  ASSERT_EQ(events.size(), 2u);
  const auto& edited = std::get<Edited>(events[0]);
  EXPECT_EQ(edited.event_byte, 3u);
  // Old ranges count in the text before the batch and new ones in the text after it. The y is thus
  // an insertion at 3 in abc that fills 4..5 of xabcy.
  EXPECT_EQ(edited.changes, (std::vector<TextChange>{{{0, 0}, {0, 1}}, {{3, 3}, {4, 5}}}));
  const auto& operations = *std::get<LocalOperations>(events[1]).operations;
  ASSERT_EQ(operations.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<UpdateSelectionsOperation>(operations[2]));
  EXPECT_EQ(buffer.text(), "xabcy");
}

// The events of the batch closed this way are kept and come out of the next end_batch.
TEST(EditorBufferBatch, OpeningABatchEndsTheOpenOne) {
  Buffer buffer(ReplicaId("r"), "ab");
  buffer.start_edits_batch(false, 0, 16);
  ASSERT_TRUE(buffer.edit(CharRange{2, 2}, "c"));
  buffer.start_selections_batch();
  const auto events = buffer.end_batch();
  // The selections batch changed nothing itself, so both events belong to the edits batch before
  // it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Edited>(events[0]));
  // The kind passed when the batch was opened ends up on its undo entry.
  EXPECT_EQ(buffer.undo_stack().entries().back().kind, 16u);
  EXPECT_EQ(buffer.batch_state(), Buffer::BatchState::NotBatching);
}

TEST(EditorBufferBatch, ChangesAgainstTheBaseVersion) {
  Buffer buffer(ReplicaId("r"), "ab");
  buffer.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, "x"));
  ASSERT_TRUE(buffer.edit(CharRange{1, 1}, "y"));
  // Insertions that touch are joined: x and y are reported as one change from an empty range at 0
  // to 0..2.
  EXPECT_EQ(std::get<Edited>(buffer.end_batch()[0]).changes, (std::vector<TextChange>{{{0, 0}, {0, 2}}}));

  Buffer other(ReplicaId("r"), "ab");
  other.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(other.edit(CharRange{1, 2}, ""));
  ASSERT_TRUE(other.edit(CharRange{1, 1}, "z"));
  // Removing b and then putting z in its place reads as one replacement of 1..2, not as two edits.
  EXPECT_EQ(std::get<Edited>(other.end_batch()[0]).changes, (std::vector<TextChange>{{{1, 2}, {1, 2}}}));

  // Random batches: applying the changes to the old text gives the new one.
  std::mt19937 random(11);
  Buffer fuzzed(ReplicaId("r"), "0123456789");
  for (int round = 0; round < 300; ++round) {
    const std::string before = fuzzed.text();
    fuzzed.start_edits_batch(false, 0, 0);
    for (int i = 0; i < 3; ++i) {
      // The start can equal the length, so insertions at the end are covered. An edit may also
      // remove nothing and insert nothing.
      const std::uint64_t start = random() % (fuzzed.len() + 1);
      const std::uint64_t end = std::min<std::uint64_t>(fuzzed.len(), start + random() % 3);
      ASSERT_TRUE(fuzzed.edit(CharRange{start, end}, std::string(random() % 3, static_cast<char>('a' + i))));
    }
    const auto events = fuzzed.end_batch();
    const std::string after = fuzzed.text();
    std::string rebuilt;
    std::uint64_t old_at = 0;
    // A round in which no edit changed anything may report no events; the old text then has to
    // equal the new one.
    if (!events.empty()) {
      for (const TextChange& change : std::get<Edited>(events[0]).changes) {
        // Copies the old text up to the change, adds the new text of the change and then skips
        // what it replaced. This needs changes in text order that don't overlap, or the
        // subtraction would wrap around.
        rebuilt += before.substr(old_at, change.old_range.start - old_at);
        rebuilt += after.substr(change.new_range.start, change.new_range.end - change.new_range.start);
        old_at = change.old_range.end;
      }
    }
    rebuilt += before.substr(old_at);
    ASSERT_EQ(rebuilt, after) << "round " << round;
  }
}

// Typing at several carets reports one insertion per caret; with another edit in the same
// batch the changes still take the old text to the new one.
TEST(EditorBufferBatch, ChangesOfTypingAtSeveralCarets) {
  Buffer buffer(ReplicaId("r"), "0123456789");
  buffer.start_edits_batch(false, 0, 0);
  const std::vector<CharRange> carets{{1, 1}, {4, 4}, {9, 9}, {10, 10}};
  ASSERT_TRUE(buffer.edit(carets, "ab"));
  // All carets are given in the text before the edit, and each insertion shifts the later ones by
  // 2. The caret at 9 comes after two others, so its text lands at 9 + 4 = 13.
  EXPECT_EQ(std::get<Edited>(buffer.end_batch()[0]).changes,
            (std::vector<TextChange>{{{1, 1}, {1, 3}}, {{4, 4}, {6, 8}}, {{9, 9}, {13, 15}}, {{10, 10}, {16, 18}}}));
  EXPECT_EQ(buffer.text(), "0ab123ab45678ab9ab");

  const std::string before = buffer.text();
  buffer.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(buffer.edit(std::vector<CharRange>{{0, 0}, {5, 5}}, "x"));
  // This range counts in the text that already holds both x's, so it removes the ab that was at
  // 1..3 before.
  ASSERT_TRUE(buffer.edit(CharRange{2, 4}, ""));
  const auto events = buffer.end_batch();
  EXPECT_EQ(buffer.text(), "x012x3ab45678ab9ab");
  std::string rebuilt;
  std::uint64_t old_at = 0;
  for (const TextChange& change : std::get<Edited>(events[0]).changes) {
    rebuilt += before.substr(old_at, change.old_range.start - old_at);
    rebuilt += buffer.text().substr(change.new_range.start, change.new_range.end - change.new_range.start);
    old_at = change.old_range.end;
  }
  rebuilt += before.substr(old_at);
  EXPECT_EQ(rebuilt, buffer.text());
}

TEST(EditorBufferBatch, TouchingSelectionsMerge) {
  Buffer buffer(ReplicaId("r"), "0123456789");
  buffer.start_selections_batch();
  ASSERT_TRUE(buffer.set_selections(SelectionSet{{caret(buffer, 3), caret(buffer, 3), caret(buffer, 4)}, true}));
  // The two carets at 3 become one, while the caret at 4 is a different place and stays.
  EXPECT_EQ(buffer.selection_ranges(), (std::vector<CharRange>{{3, 3}, {4, 4}}));
  ASSERT_TRUE(buffer.set_selections(SelectionSet{{range(buffer, 2, 5, true), range(buffer, 5, 7)}, true}));
  ASSERT_EQ(buffer.selections().size(), 1u);
  // The ranges 2..5 and 5..7 share only the offset 5, which is enough to join them. The result
  // keeps the reversed flag of the first.
  EXPECT_EQ(buffer.selection_ranges(), (std::vector<CharRange>{{2, 7}}));
  EXPECT_TRUE(buffer.selections()[0].reversed);
  buffer.end_batch();
}

TEST(EditorBufferBatch, NoUndoAndCheckpoints) {
  Buffer buffer(ReplicaId("r"), "");
  // Entries are counted from here, so the test holds whatever the stack of a new buffer contains.
  const std::size_t base = buffer.undo_stack().entries().size();
  buffer.start_edits_batch(true, 0, 0);
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, "a"));
  // The edit is still reported and sent; it just leaves no undo entry.
  EXPECT_EQ(buffer.end_batch().size(), 2u);
  EXPECT_EQ(buffer.undo_stack().entries().size(), base);

  buffer.start_edits_batch(false, 0, 16);
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, "b"));
  // Splits the open batch into two undo steps of one edit each, and the second entry keeps the
  // batch's kind.
  buffer.checkpoint_undo();
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, "c"));
  buffer.end_batch();
  const auto& entries = buffer.undo_stack().entries();
  ASSERT_EQ(entries.size(), base + 2);
  EXPECT_EQ(entries[base].edit_ids.size(), 1u);
  EXPECT_EQ(entries[base + 1].edit_ids.size(), 1u);
  EXPECT_EQ(entries[base + 1].kind, 16u);
}

TEST(EditorBufferUndo, TogglesVisibilityAndSendsOneUndoOperation) {
  Buffer buffer(ReplicaId("r"), "ab");
  EXPECT_EQ(buffer.apply_undo_or_redo({}, SelectionSet{}).error(), "Cannot undo outside of a batch");
  buffer.start_edits_batch(false, 0, 0);
  // An open batch isn't enough: one opened for edits refuses undo as well, yet still takes the
  // edit that follows.
  EXPECT_EQ(buffer.apply_undo_or_redo({}, SelectionSet{}).error(), "Batch does not support undo / redo");
  ASSERT_TRUE(buffer.edit(CharRange{1, 2}, "xyz"));
  buffer.end_batch();
  EXPECT_EQ(buffer.text(), "axyz");
  auto events = buffer.undo();
  EXPECT_EQ(buffer.text(), "ab");
  ASSERT_EQ(events.size(), 2u);
  // Ranges run from the text before the undo to the one after it: xyz at 1..4 of axyz goes back to
  // b at 1..2.
  EXPECT_EQ(std::get<Edited>(events[0]).changes, (std::vector<TextChange>{{{1, 4}, {1, 2}}}));
  const auto& sent = *std::get<LocalOperations>(events[1]).operations;
  ASSERT_EQ(sent.size(), 1u);
  const auto undo = std::get<UndoOperation>(sent[0]);
  EXPECT_EQ(undo.operations.size(), 1u);
  // The versions sent with the undo don't include the timestamp of the undo itself.
  EXPECT_FALSE(undo.versions.observed(undo.lamport_timestamp));
  // Applying the same step again changes nothing; redo brings the edit back.
  buffer.apply_undo(undo.lamport_timestamp.replica_id, undo.lamport_timestamp.value, undo.operations);
  EXPECT_EQ(buffer.text(), "ab");
  buffer.redo();
  EXPECT_EQ(buffer.text(), "axyz");
  // The one undone step is already back, so a second redo finds nothing and reports no events.
  EXPECT_TRUE(buffer.redo().empty());
}

TEST(EditorBufferQueries, RowsPointsAndSelectionTexts) {
  Buffer buffer(ReplicaId("r"), "a\r\nb");
  // Rows are split at \n alone, so the \r stays part of the row's text.
  EXPECT_EQ(buffer.line_text(0).value(), "a\r");
  EXPECT_EQ(buffer.line_text(1).value(), "b");
  EXPECT_FALSE(buffer.line_text(2));
  Buffer empty(ReplicaId("r"), "");
  // An empty buffer still has one row, and it is empty.
  EXPECT_EQ(empty.line_text(0).value(), "");
  EXPECT_FALSE(empty.line_text(1));

  Buffer words(ReplicaId("r"), "foo bar");
  words.start_selections_batch();
  ASSERT_TRUE(words.set_selections(SelectionSet{{range(words, 0, 3), caret(words, 5)}, true}));
  // The texts are joined by a line break and the caret adds an empty one, which leaves "foo\n".
  EXPECT_EQ(words.selections_text(), "foo\n");
  ASSERT_TRUE(words.set_selections(SelectionSet{{range(words, 4, 7, true)}, true}));
  EXPECT_EQ(words.selections_text(), "bar");
  words.end_batch();

  // Points and offsets against a plain string, through fragmented text.
  std::mt19937 random(5);
  Buffer text(ReplicaId("r"), "ab\ncd");
  // Held as UTF-32 so that an index is a character offset, the unit the buffer counts in.
  std::u32string model = U"ab\ncd";
  // Mixes a line break with characters of one, two and three bytes in UTF-8, so that an offset
  // counted in bytes would show up.
  const std::u32string alphabet = U"x\n\u00e9\u4e2d";
  for (int i = 0; i < 200; ++i) {
    text.start_edits_batch(false, 0, 0);
    const std::uint64_t at = random() % (model.size() + 1);
    const std::uint64_t to = std::min<std::uint64_t>(model.size(), at + random() % 2);
    const char32_t c = alphabet[random() % alphabet.size()];
    std::string utf8;
    // Encodes the character by its size: U+00E9 is below 0x800 and becomes 0xC3 0xA9.
    if (c < 0x80) {
      utf8 = std::string(1, static_cast<char>(c));
    } else if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    ASSERT_TRUE(text.edit(CharRange{at, to}, utf8));
    text.end_batch();
    model.replace(at, to - at, 1, c);
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    // Walks the plain string and keeps the expected row and column along the way, checking both
    // directions at each offset, the end of the text included.
    for (std::uint64_t offset = 0; offset <= model.size(); ++offset) {
      ASSERT_EQ(text.point_for_offset(offset).value(), (Point{row, column})) << i << " " << offset;
      ASSERT_EQ(text.offset_for_point(Point{row, column}).value(), offset) << i;
      if (offset < model.size() && model[offset] == U'\n') {
        // The line break sits right after the row's last character, so its column is the length of
        // the row without the break.
        ASSERT_EQ(text.line_len(row).value(), column);
        ++row;
        column = 0;
      } else {
        ++column;
      }
    }
    // The loop has stepped one column past the end of the last row, so this point has no offset.
    ASSERT_FALSE(text.offset_for_point(Point{row, column}));
  }
}

}  // namespace
