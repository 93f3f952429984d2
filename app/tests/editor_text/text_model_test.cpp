#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace {

using namespace kivo::editor::buffer;

std::u32string utf32(const std::string& text) {
  std::u32string out;
  std::string_view rest = text;
  while (!rest.empty()) out += pop_front_char(rest);
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

struct TrackedAnchor {
  Anchor anchor;
  Bias bias;
  std::uint64_t expected;
};

// Where a position goes when [s, e) becomes k characters: text before stays, text after
// shifts, and a position touching the replaced text ends up after the new text, except a
// left-biased one at its start (it names the character before).
std::uint64_t moved(std::uint64_t p, Bias& bias, std::uint64_t s, std::uint64_t e, std::uint64_t k) {
  if (p < s || (p == s && bias == Bias::Left)) return p;
  // Once its character is deleted, an anchor sits where that text was: before anything typed
  // there later, like a left-biased one.
  if (p < e) bias = Bias::Left;
  if (p > e) return p + k - (e - s);
  return s + k;
}

// Random single-range edits, restyles and undos of one buffer against a UTF-32 string: the text,
// reading forwards and backwards from every kind of start, byte and point conversions, and
// anchors placed along the way that must keep naming the same place.
TEST(EditorTextModel, EditsMatchAUtf32StringAndAnchorsFollow) {
  std::mt19937 random(29);
  const std::u32string alphabet = U"ab \n\u00e9\u4e16\U0001F600";
  Buffer buffer(ReplicaId("m"), "git status\n");
  std::u32string model = U"git status\n";
  std::vector<TrackedAnchor> anchors;

  for (int step = 0; step < 4000; ++step) {
    const std::uint64_t len = model.size();
    ASSERT_EQ(buffer.len(), len);
    const unsigned action = random() % 8;
    if (action < 5) {
      std::uint64_t s = random() % (len + 1);
      std::uint64_t e = random() % (len + 1);
      if (s > e) std::swap(s, e);
      if (random() % 2 == 0) e = std::min<std::uint64_t>(s + random() % 3, len);
      std::u32string inserted;
      for (int n = static_cast<int>(random() % 4); n > 0; --n) inserted += alphabet[random() % alphabet.size()];
      buffer.start_edits_batch(false, 0, 0);
      ASSERT_TRUE(buffer.edit(CharRange{s, e}, utf8(inserted)));
      buffer.end_batch();
      if (e > s || !inserted.empty()) {
        for (TrackedAnchor& tracked : anchors) tracked.expected = moved(tracked.expected, tracked.bias, s, e, inserted.size());
      }
      model.replace(s, e - s, inserted);
    } else if (action == 5) {
      const std::uint64_t at = random() % (len + 1);
      const Bias bias = random() % 2 == 0 ? Bias::Left : Bias::Right;
      auto anchor = buffer.anchor_at(at, bias);
      ASSERT_TRUE(anchor) << anchor.error();
      anchors.push_back({*anchor, bias, at});
    } else if (action == 6 && len > 0) {
      const std::uint64_t s = random() % len;
      const std::uint64_t e = s + 1 + random() % (len - s);
      TextStylePatch patch;
      patch.syntax_color = ColorChange::set(static_cast<std::uint32_t>(random()));
      ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{s, e}}, patch));
    } else {
      // Reading.
      const std::uint64_t at = random() % (len + 1);
      std::u32string forward;
      for (auto chars = buffer.chars_at(at); auto c = chars.next_char();) forward += c.value();
      ASSERT_EQ(forward, model.substr(at));
      std::u32string backward;
      for (auto chars = buffer.reversed_chars_at(at); auto c = chars.next_char();) backward.insert(backward.begin(), *c);
      ASSERT_EQ(backward, model.substr(0, at));
      // Turning around gives back what was just read.
      auto chars = buffer.chars_at(at);
      const std::uint64_t n = random() % 5;
      const std::uint64_t missed = chars.advance_by(n);
      chars.reverse();
      std::u32string back;
      for (std::uint64_t i = 0; i < n - missed; ++i) back.insert(back.begin(), chars.next_char().value());
      ASSERT_EQ(back, model.substr(at, n - missed));

      const std::string prefix = utf8(model.substr(0, at));
      auto offset = buffer.offset_for_byte_offset(prefix.size());
      if (at < len) {
        ASSERT_TRUE(offset) << offset.error();
        ASSERT_EQ(*offset, at);
      }
      auto point = buffer.point_for_offset(at);
      ASSERT_TRUE(point);
      const std::uint64_t row_start = prefix.rfind('\n') == std::string::npos ? 0 : model.rfind(U'\n', at - 1) + 1;
      ASSERT_EQ(point->column, at - row_start);
      auto at_point = buffer.chars_at_point(*point);
      ASSERT_TRUE(at_point) << at_point.error();
      std::u32string from_point;
      while (auto c = at_point->next_char()) from_point += *c;
      ASSERT_EQ(from_point, model.substr(at));
    }
    ASSERT_EQ(utf32(buffer.text()), model) << "step " << step;
    for (const TrackedAnchor& tracked : anchors) {
      auto offset = buffer.offset_for_anchor(tracked.anchor);
      ASSERT_TRUE(offset) << offset.error();
      ASSERT_EQ(*offset, tracked.expected) << "step " << step;
    }
  }
  EXPECT_GT(anchors.size(), 100u);
}

TEST(EditorTextModel, RestylesAreJoinedBackWhenTheirStylesMeet) {
  Buffer buffer(ReplicaId("m"), "echo hello world");
  TextStylePatch base;
  base.foreground_color = ColorChange::set(0xff0000ffu);
  TextStylePatch accent;
  accent.syntax_color = ColorChange::set(0xff00ff00u);
  TextStylePatch plain;
  plain.syntax_color = ColorChange::clear();

  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{0, 16}}, base));
  // The text's piece, after the empty one every buffer starts with.
  const std::size_t whole = buffer.fragments().items().size();
  for (int round = 0; round < 50; ++round) {
    const std::uint64_t s = 1 + static_cast<std::uint64_t>(round % 9);
    ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{s, s + 3}, {s + 5, s + 6}}, accent));
    ASSERT_EQ(buffer.fragments().items().size(), whole + 4);
    ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{0, 16}}, plain));
    // One piece again, and its insertion has one split for it.
    ASSERT_EQ(buffer.fragments().items().size(), whole);
    const auto& splits = buffer.insertion_splits().at(buffer.fragments().items().back().insertion_id());
    ASSERT_EQ(splits.items().size(), whole);
    EXPECT_EQ(splits.items().back().extent, 16u);
  }
  EXPECT_EQ(buffer.text(), "echo hello world");
  // Positions are still found through the joined piece, also by a peer's edit naming them.
  auto anchor = buffer.anchor_at(5, Bias::Right);
  ASSERT_TRUE(anchor);
  buffer.start_edits_batch(false, 0, 2);
  ASSERT_TRUE(buffer.edit(CharRange{5, 10}, "there"));
  buffer.end_batch();
  EXPECT_EQ(buffer.text(), "echo there world");
  EXPECT_EQ(buffer.offset_for_anchor(*anchor).value(), 10u);

  // Deleted pieces with the same deletion are joined too; undo still brings them back whole.
  TextStylePatch red;
  red.background_color = ColorChange::set(0xff0000ffu);
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{2, 3}}, red));
  buffer.start_edits_batch(false, 0, 2);
  ASSERT_TRUE(buffer.edit(CharRange{1, 5}, ""));
  buffer.end_batch();
  const std::size_t cut = buffer.fragments().items().size();
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{0, 12}}, red));
  EXPECT_EQ(buffer.fragments().items().size(), cut - 2);
  buffer.undo();
  EXPECT_EQ(buffer.text(), "echo there world");
  std::vector<bool> red_chars;
  for (auto chars = buffer.chars_at(0); auto item = chars.next();) red_chars.push_back(item->style->background_color.has_value());
  EXPECT_EQ(red_chars, std::vector<bool>(16, true));
}

// Every character the fragments hold, hidden ones included, with where it reads and its style.
struct HeldChar {
  Lamport insertion;
  std::uint64_t offset;
  bool visible;
  // The visible offset it is at (a hidden one: the offset of the next visible character).
  std::uint64_t position;
  std::optional<TextStyle> style;
  bool operator==(const HeldChar&) const = default;
};

std::vector<HeldChar> held_chars(const Buffer& buffer) {
  std::vector<HeldChar> chars;
  std::uint64_t position = 0;
  for (const Fragment& fragment : buffer.fragments().items()) {
    for (std::uint64_t k = fragment.start_offset(); k < fragment.end_offset(); ++k) {
      chars.push_back({fragment.insertion_id(), k, fragment.visible, position, fragment.text.style()});
      if (fragment.visible) ++position;
    }
  }
  return chars;
}

// Fragment ids ascend, each insertion's splits cover its text and name the fragments that hold
// each of its characters, and no fragment is empty but the first.
void expect_consistent(const Buffer& buffer) {
  const std::vector<Fragment> fragments = buffer.fragments().items();
  TextSummary visible;
  for (std::size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& fragment = fragments[i];
    if (i > 0) {
      ASSERT_LT(fragments[i - 1].id, fragment.id);
      ASSERT_FALSE(fragment.text.is_empty());
    }
    if (fragment.visible) visible += fragment.text.summary();
    if (fragment.text.is_empty()) continue;
    for (const std::uint64_t offset : {fragment.start_offset() + 1, fragment.end_offset()}) {
      auto id = buffer.resolve_fragment_id(fragment.insertion_id(), offset);
      ASSERT_TRUE(id) << id.error();
      ASSERT_EQ(*id, fragment.id);
    }
  }
  ASSERT_EQ(buffer.text_summary(), visible);
  for (const auto& [insertion, splits] : buffer.insertion_splits()) {
    const auto holder = std::find_if(fragments.begin(), fragments.end(),
                                     [&](const Fragment& f) { return f.insertion_id() == insertion; });
    ASSERT_NE(holder, fragments.end());
    ASSERT_EQ(splits.summary().value, holder->insertion->text.len());
  }
}

// Many ranges restyled at once end as the same ranges restyled one by one, and as a model of
// every held character says: visible characters in a range take the patch, hidden ones take it
// when they sit strictly inside one (an undo may bring them back).
TEST(EditorTextModel, ARestyleOfManyRangesMatchesOneRangeAtATimeAndAModel) {
  std::mt19937 random(48);
  const std::u32string alphabet = U"ab \n\u00e9\u4e16\U0001F600";
  for (int round = 0; round < 150; ++round) {
    Buffer buffer(ReplicaId("m"), round % 2 == 0 ? "ls -la /tmp | grep x\n" : "");
    for (int step = static_cast<int>(random() % 40); step > 0; --step) {
      const std::uint64_t len = buffer.len();
      const unsigned action = random() % 10;
      if (action < 7) {
        std::uint64_t s = random() % (len + 1);
        const std::uint64_t e = std::min<std::uint64_t>(s + random() % 4, len);
        std::u32string inserted;
        for (int n = static_cast<int>(random() % 4); n > 0; --n) inserted += alphabet[random() % alphabet.size()];
        buffer.start_edits_batch(false, 0, 0);
        ASSERT_TRUE(buffer.edit(CharRange{s, e}, utf8(inserted)));
        buffer.end_batch();
      } else if (action == 7) {
        buffer.undo();
      } else if (len > 0) {
        const std::uint64_t s = random() % len;
        TextStylePatch patch;
        patch.background_color = ColorChange::set(static_cast<std::uint32_t>(random() % 3));
        ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{s, s + 1 + random() % (len - s)}}, patch));
      }
    }
    const std::uint64_t len = buffer.len();
    std::vector<CharRange> ranges;
    for (std::uint64_t at = random() % 3; at < len + 2;) {
      const std::uint64_t end = at + random() % 4;
      if (random() % 5 != 0) ranges.push_back({at, end});
      at = end + random() % 4;
    }
    TextStylePatch patch;
    patch.syntax_color = ColorChange::set(static_cast<std::uint32_t>(random() % 2));
    if (random() % 3 == 0) patch.background_color = ColorChange::clear();

    std::vector<HeldChar> model = held_chars(buffer);
    for (HeldChar& c : model) {
      for (const CharRange& range : ranges) {
        if (c.visible ? range.start <= c.position && c.position < range.end : range.start < c.position && c.position < range.end) {
          c.style = patch.apply(c.style);
        }
      }
    }
    Buffer one_by_one = buffer;
    ASSERT_TRUE(buffer.update_text_styles(ranges, patch));
    for (const CharRange& range : ranges) ASSERT_TRUE(one_by_one.update_text_styles(std::span(&range, 1), patch));
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(held_chars(buffer), model);
    ASSERT_EQ(held_chars(one_by_one), model);
    ASSERT_EQ(buffer.styled_runs(), one_by_one.styled_runs());
    expect_consistent(buffer);
    expect_consistent(one_by_one);

    // The rebuilt tree edits, undoes and takes a peer's edit like any other.
    const std::uint64_t at = random() % (len + 1);
    buffer.start_edits_batch(false, 0, 2);
    ASSERT_TRUE(buffer.edit(CharRange{at, std::min(at + 2, len)}, "zz"));
    std::vector<Operation> sent;
    for (const BufferEvent& event : buffer.end_batch()) {
      if (const auto* local = std::get_if<LocalOperations>(&event)) sent = *local->operations;
    }
    one_by_one.apply_ops(sent, ReplicaId("m"));
    ASSERT_EQ(one_by_one.text(), buffer.text());
    buffer.undo();
    expect_consistent(buffer);
    expect_consistent(one_by_one);
  }
}

// Typing at the very start still works after restyles that end next to the start.
TEST(EditorTextModel, TypingAtTheStartAfterRestylesAndJoins) {
  Buffer buffer(ReplicaId("m"), "abcdef");
  TextStylePatch patch;
  patch.syntax_color = ColorChange::set(1);
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{3, 5}}, patch));
  TextStylePatch clear;
  clear.syntax_color = ColorChange::clear();
  ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{3, 5}}, clear));
  ASSERT_TRUE(buffer.merge_fragment_cuts(0, 6));
  buffer.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(buffer.edit(CharRange{0, 0}, ">"));
  buffer.end_batch();
  EXPECT_EQ(buffer.text(), ">abcdef");
  expect_consistent(buffer);
}

}  // namespace
