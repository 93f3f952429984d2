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

// One relayed input update: the operations of one batch as their exchange texts.
struct Message {
  std::size_t from;
  std::vector<std::string> texts;
};

// Four replicas run random batches of multi-range edits, undos, redos and selection moves.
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

  for (int batch = 0; batch < 20000; ++batch) {
    const std::size_t r = random() % replicas.size();
    Buffer& buffer = replicas[r];
    const unsigned action = random() % 10;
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
