#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "editor/view/model/buffer/buffer.h"
#include "editor/view/model/buffer/wire.h"

namespace {

using namespace kivo::editor::buffer;

std::u32string utf32(const std::string& text) {
  std::u32string out;
  std::string_view rest = text;
  while (!rest.empty()) out += pop_front_char(rest);
  return out;
}

// The style every visible character is read with.
std::vector<TextStyle> styles_of(const Buffer& buffer) {
  std::vector<TextStyle> styles;
  auto chars = buffer.chars_at(0);
  while (auto item = chars.next()) styles.push_back(*item->style);
  return styles;
}

// One relayed input update: the operations of one batch as their exchange texts.
struct Message {
  std::size_t from;
  std::vector<std::string> texts;
};

// Four replicas run random batches of multi-range edits, undos, redos, restyles and selection
// moves.
// Every batch's operations travel as JSON through a relay that reorders, duplicates and delays
// them. Every local edit matches a plain string model, and once the relay is drained every
// replica has the same text, the same undo map and the same view of each other's selections.
TEST(EditorReplicas, RandomBatchesThroughAReorderingRelayConverge) {
  std::mt19937 random(30);
  const std::u32string alphabet = U"ab \n\u00e9\u4e16";
  const std::vector<std::string> ids = {"r1", "r2", "r3", "r4"};
  std::vector<Buffer> replicas;
  for (const std::string& id : ids) replicas.emplace_back(ReplicaId(id), "ls -la\n");
  std::vector<std::deque<Message>> inbox(replicas.size());

  const auto send = [&](std::size_t from, const std::vector<BufferEvent>& events) {
    for (const BufferEvent& event : events) {
      const auto* local = std::get_if<LocalOperations>(&event);
      if (local == nullptr) continue;
      auto texts = encode_operations(*local->operations);
      ASSERT_TRUE(texts);
      for (std::size_t to = 0; to < replicas.size(); ++to) {
        if (to != from) inbox[to].push_back(Message{from, *texts});
      }
    }
  };
  const auto deliver_one = [&](std::size_t to) {
    auto& queue = inbox[to];
    if (queue.empty()) return;
    // Mostly the oldest, sometimes a later one first.
    const std::size_t pick = random() % 4 == 0 ? random() % queue.size() : 0;
    Message message = queue[pick];
    if (random() % 8 != 0) queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(pick));  // else: a duplicate
    auto operations = decode_operations(message.texts);
    ASSERT_TRUE(operations) << operations.error();
    auto [events, outcome] = replicas[to].apply_ops(std::move(*operations), ReplicaId(ids[message.from]));
    ASSERT_TRUE(outcome) << outcome.error();
  };

  const auto random_text = [&] {
    std::string text;
    for (int n = static_cast<int>(random() % 3); n > 0; --n) {
      const char32_t c = alphabet[random() % alphabet.size()];
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c == U'\u00e9') {
        text += "\u00e9";
      } else {
        text += "\u4e16";
      }
    }
    return text;
  };

  const auto random_patch = [&] {
    const auto change = [&] {
      switch (random() % 3) {
        case 0: return ColorChange::keep();
        case 1: return ColorChange::clear();
        default: return ColorChange::set(0xff000000u | static_cast<std::uint32_t>(random() % 4));
      }
    };
    TextStylePatch patch;
    patch.foreground_color = change();
    patch.syntax_color = change();
    patch.background_color = change();
    patch.error_underline_color = change();
    return patch;
  };

  for (int batch = 0; batch < 20000; ++batch) {
    const std::size_t r = random() % replicas.size();
    Buffer& buffer = replicas[r];
    const unsigned action = random() % 11;
    if (action < 6) {
      // Up to three disjoint ranges, replaced by one text, against a UTF-32 model.
      std::vector<std::uint64_t> bounds;
      for (int n = 2 * (1 + static_cast<int>(random() % 3)); n > 0; --n) bounds.push_back(random() % (buffer.len() + 1));
      std::sort(bounds.begin(), bounds.end());
      std::vector<CharRange> ranges;
      for (std::size_t i = 0; i < bounds.size(); i += 2) {
        if (!ranges.empty() && ranges.back().end == bounds[i]) continue;
        ranges.push_back({bounds[i], bounds[i + 1]});
      }
      // Mostly plain typing at one caret.
      if (random() % 2 == 0) ranges = {CharRange{bounds[0], bounds[0]}};
      const std::string text = random_text();
      std::u32string model = utf32(buffer.text());
      const std::u32string inserted = utf32(text);
      for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) model.replace(it->start, it->end - it->start, inserted);
      buffer.start_edits_batch(false, 0, static_cast<UndoGroupKind>(random() % 2 == 0 ? 0 : 2));
      ASSERT_TRUE(buffer.edit(ranges, text));
      send(r, buffer.end_batch());
      ASSERT_EQ(utf32(buffer.text()), model) << "batch " << batch;
    } else if (action == 6) {
      send(r, buffer.undo());
    } else if (action == 7) {
      send(r, buffer.redo());
    } else if (action == 8) {
      // A local restyle: the text stays, each covered character takes the patch, and nothing
      // goes to the other replicas.
      std::vector<std::uint64_t> bounds;
      for (int n = 2 * (1 + static_cast<int>(random() % 4)); n > 0; --n) bounds.push_back(random() % (buffer.len() + 1));
      std::sort(bounds.begin(), bounds.end());
      std::vector<CharRange> ranges;
      for (std::size_t i = 0; i < bounds.size(); i += 2) {
        if (!ranges.empty() && ranges.back().end > bounds[i]) continue;
        ranges.push_back({bounds[i], bounds[i + 1]});
      }
      const TextStylePatch patch = random_patch();
      std::vector<TextStyle> model = styles_of(buffer);
      for (const CharRange& range : ranges) {
        for (std::uint64_t i = range.start; i < range.end; ++i) model[i] = patch.apply(model[i]);
      }
      const std::string before = buffer.text();
      const VersionVector version = buffer.version();
      ASSERT_TRUE(buffer.update_text_styles(ranges, patch));
      ASSERT_EQ(buffer.text(), before);
      ASSERT_EQ(buffer.version(), version);
      ASSERT_EQ(styles_of(buffer), model) << "batch " << batch;
    } else {
      const std::uint64_t a = random() % (buffer.len() + 1);
      const std::uint64_t b = random() % (buffer.len() + 1);
      auto selection = buffer.selection_from_offsets(std::min(a, b), std::max(a, b));
      ASSERT_TRUE(selection);
      selection->reversed = a > b;
      buffer.start_selections_batch();
      ASSERT_TRUE(buffer.set_selections(SelectionSet{{*selection}, true}));
      send(r, buffer.end_batch());
    }
    // The relay passes on a few messages per step to each replica, so they lag behind by
    // varying amounts.
    for (std::size_t to = 0; to < replicas.size(); ++to) {
      for (int n = static_cast<int>(random() % 3); n > 0; --n) deliver_one(to);
    }
    if (::testing::Test::HasFatalFailure()) return;
  }

  // Drain: the duplicates the relay makes die out.
  for (bool pending = true; pending;) {
    pending = false;
    for (std::size_t to = 0; to < replicas.size(); ++to) {
      while (!inbox[to].empty()) {
        pending = true;
        deliver_one(to);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  // Styles are each replica's own, as decorations are: the same decoration of the same text
  // gives every replica the same styled runs, whatever cuts its history left behind.
  for (Buffer& buffer : replicas) {
    const std::uint64_t len = buffer.len();
    TextStylePatch clear_all{ColorChange::clear(), ColorChange::clear(), ColorChange::clear(), ColorChange::clear()};
    ASSERT_TRUE(buffer.update_text_styles(std::vector<CharRange>{{0, len}}, clear_all));
    // One style all over: the cuts of the history's restyles are joined again.
    const std::vector<Fragment> fragments = buffer.fragments().items();
    for (std::size_t i = 1; i < fragments.size(); ++i) {
      const Fragment& a = fragments[i - 1];
      const Fragment& b = fragments[i];
      EXPECT_FALSE(a.insertion == b.insertion && a.end_offset() == b.start_offset() && a.visible == b.visible &&
                   a.text.style() == b.text.style() && a.deletions == b.deletions && a.max_undos == b.max_undos)
          << "fragments " << i - 1 << " and " << i << " could be one";
    }
    std::vector<CharRange> words;
    const std::u32string text = utf32(buffer.text());
    for (std::uint64_t i = 0; i < text.size(); ++i) {
      if (text[i] == U' ' || text[i] == U'\n') continue;
      if (!words.empty() && words.back().end == i) {
        words.back().end = i + 1;
      } else {
        words.push_back({i, i + 1});
      }
    }
    TextStylePatch syntax;
    syntax.syntax_color = ColorChange::set(0xff00ff00u);
    ASSERT_TRUE(buffer.update_text_styles(words, syntax));
  }
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    EXPECT_EQ(replicas[r].styled_runs(), replicas[0].styled_runs()) << ids[r];
  }
  for (std::size_t r = 0; r < replicas.size(); ++r) {
    EXPECT_EQ(replicas[r].deferred_count(), 0u) << ids[r];
    EXPECT_EQ(replicas[r].text(), replicas[0].text()) << ids[r];
    EXPECT_TRUE(replicas[r].undo_map() == replicas[0].undo_map()) << ids[r];
    EXPECT_EQ(replicas[r].version(), replicas[0].version()) << ids[r];
  }
  for (std::size_t of = 0; of < replicas.size(); ++of) {
    const std::size_t first_viewer = of == 0 ? 1 : 0;
    const auto& expected = replicas[first_viewer].remote_selections().at(ReplicaId(ids[of]));
    for (std::size_t viewer = 0; viewer < replicas.size(); ++viewer) {
      if (viewer == of) continue;
      EXPECT_EQ(replicas[viewer].remote_selections().at(ReplicaId(ids[of])), expected) << ids[viewer] << " of " << ids[of];
    }
  }
}

}  // namespace
