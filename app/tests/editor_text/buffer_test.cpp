/*
 * Checks the editor buffer by driving it through batches of edits and comparing the result with
 * something simpler: a plain UTF-32 string, hand-traced values, or a second buffer edited another
 * way. An edit needs an open edits batch, so the tests either use the edit helper, which opens and
 * closes one and drops its events, or open the batch themselves when they want the operations that
 * end_batch reports. Offsets count characters, not bytes, so the texts mix characters of one to
 * four UTF-8 bytes. The later tests go below the text to fragments, insertion splits, fragment ids
 * and styles, whose order and cuts the anchors and operations rely on.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/view/model/buffer/buffer.h"
#include "editor_text/batch_events.h"

namespace {

using namespace kivo::editor::buffer;
using kivo::editor::buffer::testing::sent_edits;

// Encodes by range of code point: the lead byte carries the top bits and each following byte six
// more. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, so the bytes C3 A9. Surrogates and values above
// 0x10FFFF are not checked for, so callers must pass valid characters.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The batch is closed even when the edit is refused, so the next call starts with no batch open.
// The result is held across end_batch and handed back for the caller to check.
Result<void> edit(Buffer& buffer, std::vector<CharRange> ranges, std::string_view text) {
  buffer.start_edits_batch(false, 0, 0);
  auto result = buffer.edit(ranges, text);
  buffer.end_batch();
  return result;
}

std::u32string read_forwards(const Buffer& buffer, std::uint64_t offset) {
  std::u32string out;
  auto chars = buffer.chars_at(offset);
  while (auto c = chars.next_char()) out.push_back(*c);
  return out;
}

// Puts each character in front of the ones already read, so the result is in reading order and can
// be compared directly with the model's prefix.
std::u32string read_backwards(const Buffer& buffer, std::uint64_t offset) {
  std::u32string out;
  auto chars = buffer.reversed_chars_at(offset);
  while (auto c = chars.next_char()) out.insert(out.begin(), *c);
  return out;
}

// Random multi-range edits of UTF-8 text against a plain UTF-32 string, with anchors that must
// keep pointing at the same characters.
TEST(EditorBuffer, RandomEditsMatchAUtf32ModelAndAnchorsFollow) {
  // The alphabet holds characters of one, two, three and four UTF-8 bytes and a line break, so an
  // offset counted in bytes by mistake soon differs from the model.
  const std::u32string alphabet = U"ab c\n\u00e9\u4e16\U0001F600";
  // The fixed seed gives the same sequence of edits on each run, so a failing step can be
  // reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::u32string model = U"echo h\u00e9llo\nls -la";
    Buffer buffer(ReplicaId("r1"), utf8(model));
    // Pairs an anchor with the offset the model says it should have. Once its place falls inside
    // deleted text, alive is cleared and the offset is no longer updated or compared.
    struct Tracked {
      Anchor anchor;
      std::uint64_t offset;
      bool alive;
    };
    std::vector<Tracked> tracked;
    for (int step = 0; step < 150; ++step) {
      // Anchors of both biases at a random offset.
      if (step % 10 == 0) {
        // The modulus is size + 1 because the position after the last character is a valid place
        // for an anchor. It also keeps the modulus above zero when the text is empty.
        const std::uint64_t at = random() % (model.size() + 1);
        for (Bias bias : {Bias::Left, Bias::Right}) {
          auto anchor = buffer.anchor_at(at, bias);
          ASSERT_TRUE(anchor) << anchor.error();
          tracked.push_back({*anchor, at, true});
        }
      }
      // One to three sorted disjoint ranges.
      std::vector<CharRange> ranges;
      // The first offset the next range may start at. It is set one past the previous end, which
      // keeps the ranges sorted and apart, as the buffer demands.
      std::uint64_t from = 0;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count && from <= model.size(); ++i) {
        // With 10 characters and from at 8, the modulus is 3 and start is 8, 9 or 10. The loop
        // condition from <= size keeps the unsigned subtraction from wrapping.
        const std::uint64_t start = from + random() % (model.size() - from + 1);
        const std::uint64_t end = std::min<std::uint64_t>(model.size(), start + random() % 4);
        if (!ranges.empty() && start == ranges.back().end && start == end) break;
        ranges.push_back({start, end});
        from = end + 1;
      }
      std::u32string inserted;
      // Up to three characters, possibly none. With no text the edit is a pure deletion, or does
      // nothing where the range is empty too.
      for (int n = static_cast<int>(random() % 4); n > 0; --n) inserted += alphabet[random() % alphabet.size()];
      ASSERT_TRUE(edit(buffer, ranges, utf8(inserted)));
      // All ranges refer to the text before the edit, so the model replaces the last one first.
      // With {1,2} and {4,5} and two new characters, going from the front would push the second
      // range to 5 before it was used.
      for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        // Such a range neither removes nor adds anything, so neither the model nor the tracked
        // offsets change.
        if (inserted.empty() && it->start >= it->end) continue;
        model.replace(it->start, it->end - it->start, inserted);
        for (Tracked& t : tracked) {
          if (!t.alive) continue;
          // Both comparisons are strict: an anchor on either edge of the range still has a
          // boundary to hold on to, and is handled below.
          if (t.offset > it->start && t.offset < it->end) {
            t.alive = false;  // Inside deleted text: checked separately.
          } else if (t.offset >= it->end && t.offset > it->start) {
            // Covers anchors at or after the end of the range. For offset 8, range 5..8 and four
            // new characters, this gives 8 - 3 + 4 = 9.
            t.offset = t.offset - (it->end - it->start) + inserted.size();
          } else if (t.offset == it->start && t.anchor.bias == Bias::Right && it->end > it->start) {
            // New text goes in front of the text it replaces. A right-biased anchor at the start
            // of the range belongs to the first deleted character, so it ends up after the
            // insertion.
            t.offset += inserted.size();
          } else if (t.offset == it->start && t.anchor.bias == Bias::Right && t.anchor.kind == Anchor::Kind::End) {
            // Reached for an empty range at the very end of the text: the end anchor stays at the
            // end, so it moves past what was typed there.
            t.offset += inserted.size();
          }
        }
      }
      ASSERT_EQ(buffer.text(), utf8(model)) << "step " << step;
      ASSERT_EQ(buffer.len(), model.size());
      const std::uint64_t at = random() % (model.size() + 1);
      // Reading both ways from one random offset checks that the two iterators meet there without
      // skipping or repeating a character.
      ASSERT_EQ(read_forwards(buffer, at), model.substr(at));
      ASSERT_EQ(read_backwards(buffer, at), model.substr(0, at));
      // Selections placed now and then; the ranges read later follow their anchors through
      // the edits that come after, merges included.
      if (step % 7 == 0) {
        SelectionSet set;
        set.selections.clear();
        // Since from is set to the selection's end and then raised by at least one, neighbouring
        // selections never touch when placed. Later edits can still bring them together.
        for (std::uint64_t from = random() % 3; from <= model.size(); from += 1 + random() % 5) {
          const std::uint64_t to = std::min<std::uint64_t>(model.size(), from + random() % 3);
          auto selection = buffer.selection_from_offsets(from, to);
          ASSERT_TRUE(selection);
          set.selections.push_back(*selection);
          from = to;
        }
        // If the text is shorter than the first random offset, the loop adds nothing. A caret at
        // the start keeps the set from being empty.
        if (set.selections.empty()) set.selections.push_back(Selection::caret(Anchor::start()));
        buffer.start_selections_batch();
        ASSERT_TRUE(buffer.set_selections(set));
        buffer.end_batch();
      }
      // Resolves the selections one anchor at a time, as an independent answer for
      // selection_ranges, which returns them all in one call.
      std::vector<CharRange> resolved;
      for (const Selection& selection : buffer.selections()) {
        const auto start = buffer.offset_for_anchor(selection.start);
        const auto end = buffer.offset_for_anchor(selection.end);
        ASSERT_TRUE(start && end);
        // An end that resolves before its start is raised to it, giving an empty range in place of
        // a reversed one.
        resolved.push_back({*start, std::max(*start, *end)});
      }
      ASSERT_EQ(buffer.selection_ranges(), resolved) << "step " << step;
      // A range's summary is the summary of its text alone, however the fragments cut it.
      const std::uint64_t until = at + random() % (model.size() - at + 1);
      ASSERT_EQ(buffer.text_summary_for_range(at, until),
                BufferText::from_string(utf8(model.substr(at, until - at))).summary())
          << "step " << step << ", range " << at << ".." << until;
      for (const Tracked& t : tracked) {
        if (!t.alive) continue;
        auto offset = buffer.offset_for_anchor(t.anchor);
        ASSERT_TRUE(offset);
        // An anchor at an insertion point may land on either side of the new text; it must stay
        // at the old character boundary.
        if (*offset != t.offset) {
          // Start and end anchors therefore have to match the model exactly; only anchors tied to
          // a character may differ from it.
          ASSERT_EQ(t.anchor.kind, Anchor::Kind::Middle);
        }
      }
    }
  }
}

TEST(EditorBuffer, AnchorsKeepTheirCharacterAcrossEdits) {
  Buffer buffer(ReplicaId("r1"), "echo foo bar");
  // The two anchors sit on either side of the space after foo: one holds the b at 9, the other the
  // last o of foo, which ends at 8.
  auto before_bar = *buffer.anchor_at(9, Bias::Right);
  auto after_foo = *buffer.anchor_at(8, Bias::Left);
  ASSERT_TRUE(edit(buffer, {{5, 8}}, "bazz"));  // "echo bazz bar"
  EXPECT_EQ(*buffer.offset_for_anchor(before_bar), 10u);
  // The deleted foo remains behind bazz as invisible text. Its characters take no width, so the
  // anchor lands at 5 + 4 = 9.
  EXPECT_EQ(*buffer.offset_for_anchor(after_foo), 9u) << "resolves to where the deleted text was";
  ASSERT_TRUE(edit(buffer, {{0, 0}}, "\u4e16 "));
  // The prefix is two characters but four bytes, so the anchor moves from 10 to 12, not 14.
  EXPECT_EQ(*buffer.offset_for_anchor(before_bar), 12u);

  // An anchor facing outwards at either edge has no character to hold, so it becomes the start or
  // end anchor. Facing inwards at the end, it holds the last character and is of the Middle kind.
  EXPECT_EQ(*buffer.anchor_at(0, Bias::Left), Anchor::start());
  EXPECT_EQ(*buffer.anchor_at(buffer.len(), Bias::Right), Anchor::end());
  const Anchor at_end = *buffer.anchor_at(buffer.len(), Bias::Left);
  EXPECT_EQ(at_end.kind, Anchor::Kind::Middle);
  EXPECT_EQ(*buffer.offset_for_anchor(at_end), buffer.len());
  EXPECT_EQ(buffer.anchor_at(buffer.len() + 1, Bias::Left).error(), "offset is out of range");
  // A well-formed anchor is still refused if its insertion id was never seen by this buffer.
  EXPECT_EQ(buffer.summary_for_anchor(Anchor::middle(Lamport{ReplicaId("nobody"), 4}, 0, Bias::Left)).error(),
            "split does not exist for insertion id");
  EXPECT_EQ(*buffer.offset_for_anchor(*buffer.rebias_anchor(before_bar, Bias::Left)), 12u);
}

TEST(EditorBuffer, SplitsOperationsAndTimestamps) {
  Buffer buffer(ReplicaId("r1"), "abc");
  // Replacing inside one fragment: prefix, new text, deleted middle, suffix.
  buffer.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(buffer.edit(CharRange{1, 2}, "X"));
  auto operations = sent_edits(buffer.end_batch());
  EXPECT_EQ(buffer.text(), "aXc");
  // The id under which the buffer's initial text is stored. Later operations refer to this text by
  // it.
  const Lamport base{ReplicaId("0"), 0};
  const auto splits = buffer.insertion_splits().at(base).items();
  ASSERT_EQ(splits.size(), 4u);  // The sentinel's empty split, then the three pieces.
  EXPECT_EQ(splits[1].extent, 1u);
  EXPECT_EQ(splits[2].extent, 1u);
  EXPECT_EQ(splits[3].extent, 1u);
  // Fragments are listed in text order, so their ids must rise along the list. The new fragment's
  // id therefore has to fall between those of its neighbours.
  std::vector<FragmentId> ids;
  for (const Fragment& f : buffer.fragments().items()) ids.push_back(f.id);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].lamport_timestamp, (Lamport{ReplicaId("r1"), 1}));
  // The bounds name an insertion and offsets inside it, not positions in the visible text. They
  // keep their meaning on a replica whose visible text differs.
  EXPECT_EQ(operations[0].start_id, base);
  EXPECT_EQ(operations[0].start_character_offset, 1u);
  EXPECT_EQ(operations[0].end_character_offset, 2u);
  EXPECT_EQ(operations[0].new_text, "X");

  // Two ranges: consecutive timestamps, and the second's versions include the first.
  buffer.start_edits_batch(false, 0, 0);
  // Both ranges are positions in aXc as it stood before the edit: they replace the a and the c and
  // leave X between them.
  const std::vector<CharRange> two{{0, 1}, {2, 3}};
  ASSERT_TRUE(buffer.edit(two, "\u00e9"));
  operations = sent_edits(buffer.end_batch());
  EXPECT_EQ(buffer.text(), "\u00e9X\u00e9");
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(operations[0].lamport_timestamp.value, 2u);
  EXPECT_EQ(operations[1].lamport_timestamp.value, 3u);
  EXPECT_TRUE(operations[1].versions.observed(operations[0].lamport_timestamp));
  // An operation's versions describe what was known before it, so its own timestamp is not among
  // them.
  EXPECT_FALSE(operations[0].versions.observed(operations[0].lamport_timestamp));

  // Typing at the end: start and end are both the last fragment's end, here the deleted c.
  buffer.start_edits_batch(false, 0, 0);
  // Here the fragments run é, deleted a, X, deleted b, é, deleted c. The insertion point at
  // visible offset 3 is placed after the c, which ends at offset 3 of the initial text.
  ASSERT_TRUE(buffer.edit(CharRange{3, 3}, "!"));
  operations = sent_edits(buffer.end_batch());
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0].start_id, operations[0].end_id);
  EXPECT_EQ(operations[0].start_character_offset, operations[0].end_character_offset);
  EXPECT_EQ(operations[0].start_id, base);
  EXPECT_EQ(operations[0].start_character_offset, 3u);
}

// Typing at many carets in one edit must give what typing at each in turn gives: the same
// fragments, ids and operations, so peers and undo see one edit per caret either way.
TEST(EditorBuffer, TypingAtManyCaretsIsTypingAtEachInTurn) {
  std::mt19937 random(5);
  Buffer base(ReplicaId("r1"), "echo hello world\nls -la\n");
  // A history of small edits, so carets meet full leaves, cut fragments and deleted text.
  for (int step = 0; step < 400; ++step) {
    const std::uint64_t at = random() % (base.len() + 1);
    const bool erase = step % 3 == 0 && at < base.len();
    // Each third step deletes one character, unless the random position is the end, where there is
    // nothing to delete. The other steps insert two characters, so the text grows overall.
    ASSERT_TRUE(edit(base, {{at, erase ? at + 1 : at}}, erase ? "" : "q\u00e9"));
  }
  // Both ways of typing begin from copies of this one state, clock included. Otherwise their
  // timestamps and fragment ids could not be compared.
  const Buffer start = base;
  for (const std::size_t count : {2u, 40u, 150u}) {
    std::vector<CharRange> carets;
    // The carets start at 0 and move on by 1 to 9, so none repeats, which the buffer would refuse.
    // The count is an upper limit, as the loop also stops at the end of the text.
    for (std::uint64_t at = 0; at <= base.len() && carets.size() < count; at += 1 + random() % 9) {
      carets.push_back({at, at});
    }
    Buffer together = start;
    together.start_edits_batch(false, 0, 0);
    ASSERT_TRUE(together.edit(carets, "x\u4e16"));
    const auto together_ops = sent_edits(together.end_batch());

    Buffer one_by_one = start;
    std::vector<EditOperation> one_by_one_ops;
    for (std::size_t i = 0; i < carets.size(); ++i) {
      // Each earlier caret has already added two characters. For carets at 0, 5 and 9, the third
      // is typed at 9 + 2 * 2 = 13.
      const std::uint64_t at = carets[i].start + 2 * i;
      one_by_one.start_edits_batch(false, 0, 0);
      ASSERT_TRUE(one_by_one.edit(CharRange{at, at}, "x\u4e16"));
      for (EditOperation& op : sent_edits(one_by_one.end_batch())) one_by_one_ops.push_back(std::move(op));
    }
    ASSERT_EQ(together.text(), one_by_one.text());
    const auto a = together.fragments().items();
    const auto b = one_by_one.fragments().items();
    // The lists include deleted fragments, so this also compares how the invisible text was cut.
    // Equal sizes are asserted first because the loop indexes both lists.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].id, b[i].id) << i;
      ASSERT_EQ(a[i].visible, b[i].visible) << i;
      ASSERT_EQ(a[i].text.bytes(), b[i].text.bytes()) << i;
      ASSERT_EQ(a[i].insertion_id(), b[i].insertion_id()) << i;
    }
    // Each insertion's splits tell which fragment holds which part of it, and anchors are resolved
    // through them. Equal text with different splits would still be a mismatch.
    for (const auto& [id, splits] : together.insertion_splits()) {
      const auto other = one_by_one.insertion_splits().at(id).items();
      const auto mine = splits.items();
      ASSERT_EQ(mine.size(), other.size());
      for (std::size_t i = 0; i < mine.size(); ++i) {
        ASSERT_EQ(mine[i].fragment_id, other[i].fragment_id);
        ASSERT_EQ(mine[i].extent, other[i].extent);
      }
    }
    // One batch with many carets must still send one operation per caret, not a merged one.
    ASSERT_EQ(together_ops.size(), carets.size());
    ASSERT_EQ(together_ops.size(), one_by_one_ops.size());
    for (std::size_t i = 0; i < together_ops.size(); ++i) {
      const EditOperation& x = together_ops[i];
      const EditOperation& y = one_by_one_ops[i];
      EXPECT_EQ(x.lamport_timestamp, y.lamport_timestamp);
      EXPECT_EQ(x.versions, y.versions);
      EXPECT_EQ(x.start_id, y.start_id);
      EXPECT_EQ(x.start_character_offset, y.start_character_offset);
      EXPECT_EQ(x.end_id, y.end_id);
      EXPECT_EQ(x.end_character_offset, y.end_character_offset);
    }
    // Undo takes back the same text either way.
    (void)together.undo();
    (void)one_by_one.undo();
    // Each copy gets a single undo call, although one typed in one batch and the other in a batch
    // per caret.
    EXPECT_EQ(together.text(), one_by_one.text());
  }
}

TEST(EditorBuffer, RefusedEditsChangeNothing) {
  Buffer buffer(ReplicaId("r1"), "abcdef");
  EXPECT_EQ(buffer.edit(CharRange{0, 1}, "x").error(), "Cannot edit outside of a batch");
  buffer.start_selections_batch();
  EXPECT_EQ(buffer.edit(CharRange{0, 1}, "x").error(), "Batch does not support edits");
  buffer.end_batch();
  struct Case {
    std::vector<CharRange> ranges;
    const char* error;
  };
  // In order: ranges in reverse, overlapping ranges, the same caret twice, and a second range past
  // the end. In the last case the first range is valid, yet it must not be applied on its own.
  const Case cases[] = {
      {{{3, 4}, {1, 2}}, "ranges must be sorted and disjoint"},
      {{{1, 3}, {2, 4}}, "ranges must be sorted and disjoint"},
      {{{2, 2}, {2, 2}}, "ranges must be sorted and disjoint"},
      {{{1, 2}, {5, 9}}, "offset is out of range"},
  };
  // All cases run on one buffer, so a refused edit that left something behind would also show in
  // the cases after it.
  for (const Case& c : cases) {
    auto result = edit(buffer, c.ranges, "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(buffer.text(), "abcdef");
    EXPECT_EQ(buffer.lamport_clock().value, 0u) << "no tick for a refused splice";
    EXPECT_TRUE(buffer.version().entries().empty());
  }
  // Ranges that do nothing are skipped without a tick.
  ASSERT_TRUE(edit(buffer, {{2, 2}, {4, 3}}, ""));
  // The second range, {4, 3}, ends before it starts. With no text to insert it counts as doing
  // nothing and is accepted.
  EXPECT_EQ(buffer.lamport_clock().value, 0u);
}

TEST(EditorBuffer, InsertedTextTakesTheColoursOfTheTextItReplaces) {
  Buffer buffer(ReplicaId("r1"), "");
  TextStyle red;
  red.foreground_color = 0xFF0000FF;
  red.background_color = 0x00FF00FF;
  red.syntax_color = 0x123456FF;
  red.underline_color = 0xFFFFFFFF;
  TextStyle blue;
  blue.foreground_color = 0x0000FFFF;
  buffer.start_edits_batch(false, 0, 0);
  // splice_fragments takes text that brings its own style, while edit takes plain text and derives
  // the style. That sets up a blue run next to a red one.
  ASSERT_TRUE(buffer.splice_fragments(std::vector<CharRange>{{0, 0}}, BufferText::from_string("ls ").with_style(blue)));
  ASSERT_TRUE(buffer.splice_fragments(std::vector<CharRange>{{3, 3}}, BufferText::from_string("word").with_style(red)));
  // Typing over the coloured word keeps its colours, nothing else.
  ASSERT_TRUE(buffer.edit(CharRange{3, 7}, "new"));
  auto runs = buffer.styled_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "ls ");
  EXPECT_EQ(runs[1].text, "new");
  EXPECT_EQ(runs[1].style, red.inherited());
  EXPECT_EQ(runs[1].start, 3u);
  EXPECT_EQ(runs[1].end, 6u);
  // Typing right after deleting the red-ish text takes its colours, not the blue before it.
  ASSERT_TRUE(buffer.edit(CharRange{3, 6}, ""));
  // The deleted word is still in the buffer as an invisible fragment at offset 3, which is where
  // the typed character gets its colours from.
  ASSERT_TRUE(buffer.edit(CharRange{3, 3}, "x"));
  buffer.end_batch();
  runs = buffer.styled_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].text, "x");
  EXPECT_EQ(runs[1].style, red.inherited());

  // Characters come with their style; equal neighbours form one run.
  auto chars = buffer.chars_at(0);
  EXPECT_EQ(*chars.next()->style, blue);
  // Skips the s and the space and returns how many steps could not be made: 0 here, and 3 below
  // where the iterator is already at the end.
  EXPECT_EQ(chars.advance_by(2), 0u);
  EXPECT_EQ(chars.next()->character, U'x');
  EXPECT_FALSE(chars.next());
  EXPECT_EQ(chars.advance_by(3), 3u);
}

TEST(EditorBuffer, ReversingAnIteratorYieldsWhatItJustRead) {
  Buffer buffer(ReplicaId("r1"), "ab");
  ASSERT_TRUE(edit(buffer, {{2, 2}}, "\u00e9\u4e16"));
  auto chars = buffer.chars_at(1);
  EXPECT_EQ(*chars.next_char(), U'b');
  EXPECT_EQ(*chars.next_char(), U'\u00e9');  // Crossed into the second fragment.
  // The iterator stands between é and 世. Turning round there means the next character is the é it
  // has just returned, not the one before it.
  chars.reverse();
  EXPECT_EQ(*chars.next_char(), U'\u00e9');
  EXPECT_EQ(*chars.next_char(), U'b');
  EXPECT_EQ(*chars.next_char(), U'a');
  EXPECT_FALSE(chars.next_char());
  // Starting at the end, or far past it, gives an iterator with nothing to read and not an error.
  EXPECT_FALSE(buffer.chars_at(4).next_char());
  EXPECT_FALSE(buffer.chars_at(40).next_char());
  EXPECT_FALSE(buffer.reversed_chars_at(0).next_char());
  EXPECT_EQ(buffer.chars_at(0).nth(3)->character, U'\u4e16');
}

TEST(EditorBuffer, ByteOffsetsAndPoints) {
  Buffer buffer(ReplicaId("r1"), "h\u00e9\nx");
  ASSERT_TRUE(edit(buffer, {{4, 4}}, "\u4e16y"));  // "hé\nx世y"
  struct Case {
    std::uint64_t byte;
    std::uint64_t offset;
    Point point;
  };
  // x is at byte 4 and 世 fills bytes 5 to 7, so y is at byte 8, offset 5, row 1, column 2. Byte 9
  // is the end of the text and still valid; byte 10 is refused.
  const Case cases[] = {{0, 0, {0, 0}}, {1, 1, {0, 1}}, {3, 2, {0, 2}}, {4, 3, {1, 0}}, {5, 4, {1, 1}}, {8, 5, {1, 2}},
                        {9, 6, {1, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(*buffer.offset_for_byte_offset(c.byte), c.offset);
    EXPECT_EQ(*buffer.point_for_byte_offset(c.byte), c.point);
  }
  EXPECT_EQ(buffer.offset_for_byte_offset(10).error(), "byte index is out of range");
}

TEST(EditorBuffer, FragmentIdsBetweenNeighbours) {
  const auto id = [](std::initializer_list<std::uint16_t> digits) { return FragmentId{digits}; };
  struct Case {
    FragmentId left, right, expected;
  };
  // Where there is room the new id is 8 above the left one, which leaves free digits for later
  // insertions between the two. Between {5} and {7} only 6 fits, and between {0} and {1} nothing
  // does, so a second digit is added.
  const Case cases[] = {
      {id({0}), id({0xFFFF}), id({8})},           {id({8}), id({0xFFFF}), id({16})},
      {id({5}), id({7}), id({6})},
      // A fresh digit below both goes to the middle; one in front of the right steps back from it.
      {id({0}), id({1}), id({0, 0x8000})},        {id({0, 0xFFFF}), id({1}), id({0, 0xFFFF, 0x8000})},
      {id({5}), id({5, 3}), id({5, 2})},          {id({0}), id({0, 0x8000}), id({0, 0x7FF8})},
  };
  for (const Case& c : cases) EXPECT_EQ(FragmentId::between(c.left, c.right), c.expected);

  // Typing at the start again and again, or forwards from the start, keeps ids short.
  for (bool forwards : {false, true}) {
    Buffer buffer(ReplicaId("r"), "ls");
    buffer.start_edits_batch(false, 0, 0);
    // Stepping back by 8 from 0x8000 gives about 4096 ids before a digit runs out, more than the
    // 2000 typed here. Adding a digit per insertion would make ids grow with the length of the
    // typing.
    for (std::uint64_t i = 0; i < 2000; ++i) ASSERT_TRUE(buffer.edit(CharRange{forwards ? i : 0, forwards ? i : 0}, "a"));
    buffer.end_batch();
    std::size_t longest = 0;
    for (const Fragment& f : buffer.fragments().items()) longest = std::max(longest, f.id.digits.size());
    EXPECT_LE(longest, 3u) << (forwards ? "forwards" : "at the start");
  }

  Buffer two(ReplicaId("r"), "ab");
  const auto fragments = two.fragments().items();
  ASSERT_EQ(fragments.size(), 2u);
  // The first fragment is the empty sentinel with the lowest id. Text typed at offset 0 thus
  // always has a left neighbour to take an id after.
  EXPECT_EQ(fragments[0].id, id({0}));
  EXPECT_EQ(fragments[1].id, id({8}));
  EXPECT_EQ(ReplicaId::random().str().size(), 36u);

  // Ids longer than what is kept inline copy, move and order as their digits do.
  std::vector<std::vector<std::uint16_t>> digit_lists;
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 17u, 40u}) {
    std::vector<std::uint16_t> digits;
    // The remainder is below 65521, so the cast to 16 bits loses nothing. The shorter lists are
    // prefixes of the longer ones, so their order depends on length alone.
    for (std::size_t i = 0; i < length; ++i) digits.push_back(static_cast<std::uint16_t>(i * 7919 % 65521));
    digit_lists.push_back(digits);
  }
  const auto make = [](const std::vector<std::uint16_t>& digits) {
    FragmentId made;
    for (std::uint16_t digit : digits) made.digits.push_back(digit);
    return made;
  };
  const auto digits_of = [](const FragmentId& id) { return std::vector<std::uint16_t>(id.digits.begin(), id.digits.end()); };
  // Pairs each length with each other and with itself, so assignment is tried from short to long,
  // long to short and between equals.
  for (const auto& a : digit_lists) {
    for (const auto& b : digit_lists) {
      FragmentId copied = make(a);
      copied = make(b);
      EXPECT_EQ(digits_of(copied), b);
      FragmentId assigned = make(a);
      const FragmentId source = make(b);
      assigned = source;
      EXPECT_EQ(digits_of(assigned), b);
      FragmentId moved_to = make(a);
      FragmentId moved_from = make(b);
      moved_to = std::move(moved_from);
      EXPECT_EQ(digits_of(moved_to), b);
      // A moved-from id must still accept a new value, whatever the move left in it.
      moved_from = make(a);
      EXPECT_EQ(digits_of(moved_from), a);
      EXPECT_EQ(make(a) <=> make(b), a <=> b);
    }
  }
}

TEST(EditorBuffer, LamportOrder) {
  // The counter decides first and the replica id only breaks ties, with a prefix before the longer
  // name. So z at 5 comes before a at 6.
  EXPECT_LT((Lamport{ReplicaId("a"), 5}), (Lamport{ReplicaId("b"), 5}));
  EXPECT_LT((Lamport{ReplicaId("a"), 5}), (Lamport{ReplicaId("ab"), 5}));
  EXPECT_LT((Lamport{ReplicaId("z"), 5}), (Lamport{ReplicaId("a"), 6}));
}

}  // namespace

namespace {

TEST(EditorBuffer, RestylingCutsFragmentsAndPatchesOnlyItsFields) {
  Buffer buffer(ReplicaId("r1"), "git push origin");
  TextStylePatch syntax;
  syntax.syntax_color = ColorChange::set(0x11223344);
  const std::vector<CharRange> middle{{4, 8}};
  // No batch is open here: restyling, unlike editing, works without one.
  ASSERT_TRUE(buffer.update_text_styles(middle, syntax));
  auto runs = buffer.styled_runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, "push");
  EXPECT_EQ(runs[1].style.syntax_color, 0x11223344u);
  EXPECT_EQ(runs[0].style, default_text_style());
  const auto splits = buffer.insertion_splits().at(Lamport{ReplicaId("0"), 0}).items();
  ASSERT_EQ(splits.size(), 4u);
  // The cuts give 4 + 4 + 7 = 15 characters. No part of the initial text may be lost or counted
  // twice, or anchors into it would resolve wrongly.
  EXPECT_EQ(splits[1].extent + splits[2].extent + splits[3].extent, 15u);
  EXPECT_EQ(buffer.lamport_clock().value, 0u) << "restyling is not an edit";

  // Setting the foreground over part of it keeps the syntax colour; clearing gives a style.
  TextStylePatch foreground;
  foreground.foreground_color = ColorChange::set(0xFF0000FF);
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{6, 12}}, foreground));
  runs = buffer.styled_runs();
  // The range 6..12 covers "sh ori" and cuts both push and the text after it, giving "git ", "pu",
  // "sh", " ori" and "gin".
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[2].text, "sh");
  EXPECT_EQ(runs[2].style.syntax_color, 0x11223344u);
  EXPECT_EQ(runs[2].style.foreground_color, 0xFF0000FFu);
  EXPECT_EQ(runs[3].text, " ori");
  EXPECT_FALSE(runs[3].style.syntax_color);
  EXPECT_EQ(buffer.text(), "git push origin");

  // Empty ranges, or one at the end, change nothing; overlapping ones are refused.
  const std::size_t fragments = buffer.fragments().items().size();
  // The second range starts at the end of the text and reaches past it. Nothing is there to style,
  // so it is accepted, where an edit past the end is refused.
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{3, 3}, {15, 20}}, foreground));
  EXPECT_EQ(buffer.fragments().items().size(), fragments);
  EXPECT_FALSE(buffer.update_text_styles(std::vector<CharRange>{{1, 5}, {4, 6}}, foreground));
}

}  // namespace
