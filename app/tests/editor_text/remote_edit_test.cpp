#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "editor/view/model/buffer/buffer.h"
#include "editor_text/batch_events.h"

namespace {

using namespace kivo::editor::buffer;
using kivo::editor::buffer::testing::sent_edits;

std::vector<EditOperation> local_edit(Buffer& buffer, CharRange range, std::string_view text) {
  buffer.start_edits_batch(false, 0, 0);
  EXPECT_TRUE(buffer.edit(range, text));
  return sent_edits(buffer.end_batch());
}

void deliver(Buffer& to, const std::vector<EditOperation>& operations) {
  for (const EditOperation& operation : operations) {
    auto applied = to.apply_op(operation, operation.lamport_timestamp.replica_id);
    ASSERT_TRUE(applied) << applied.error();
  }
}

TEST(EditorRemoteEdits, ConcurrentInsertsAtOneOffsetConvergeGreaterTimestampFirst) {
  Buffer a(ReplicaId("a"), "echo ");
  Buffer b(ReplicaId("b"), "echo ");
  const auto from_a = local_edit(a, {5, 5}, "foo");
  const auto from_b = local_edit(b, {5, 5}, "bar");
  deliver(a, from_b);
  deliver(b, from_a);
  // Equal values: the greater replica id ("b") comes first.
  EXPECT_EQ(a.text(), "echo barfoo");
  EXPECT_EQ(b.text(), a.text());
  // Applying the same edit again changes nothing.
  deliver(a, from_b);
  EXPECT_EQ(a.text(), "echo barfoo");
}

TEST(EditorRemoteEdits, ADeletionRemovesOnlyWhatTheSenderHadSeen) {
  Buffer a(ReplicaId("a"), "abcdef");
  Buffer b(ReplicaId("b"), "abcdef");
  const auto deletion = local_edit(a, {1, 5}, "");
  const auto insertion = local_edit(b, {3, 3}, "XY");
  deliver(a, insertion);
  deliver(b, deletion);
  EXPECT_EQ(a.text(), "aXYf");
  EXPECT_EQ(b.text(), "aXYf");
}

TEST(EditorRemoteEdits, RefusedEditsLeaveTheBufferUnchanged) {
  Buffer a(ReplicaId("a"), "ls");
  Buffer b(ReplicaId("b"), "ls");
  auto edit = local_edit(a, {2, 2}, " -la").front();
  const std::string before = b.text();
  const Lamport clock = b.lamport_clock();

  // A peer that names another replica as the author.
  EXPECT_FALSE(b.apply_op(edit, ReplicaId("mallory")));
  // A timestamp at or near the clock's limit would make our next tick wrap round to 0.
  for (const std::uint64_t value : {std::numeric_limits<std::uint64_t>::max(),
                                    std::numeric_limits<std::uint64_t>::max() - 1, Buffer::kMaxRemoteLamport + 1}) {
    EditOperation at_limit = edit;
    at_limit.lamport_timestamp.value = value;
    EXPECT_FALSE(b.apply_op(at_limit, ReplicaId("a"))) << value;
    auto [events, outcome] = b.apply_ops({Operation{at_limit}}, ReplicaId("a"));
    EXPECT_FALSE(outcome) << value;
  }
  // Oversized text.
  EditOperation huge = edit;
  huge.new_text.assign(Buffer::kMaxRemoteTextBytes + 1, 'x');
  EXPECT_FALSE(b.apply_op(huge, ReplicaId("a")));
  // Bounds naming an insertion this replica does not have.
  EditOperation unknown = edit;
  unknown.start_id = Lamport{ReplicaId("a"), 40};
  auto refused = b.apply_op(unknown, ReplicaId("a"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "failed to find edit id Lamport { replica_id: \"a\", value: 40 } in insertion splits map");
  EXPECT_EQ(b.text(), before);
  EXPECT_EQ(b.lamport_clock(), clock);
  EXPECT_FALSE(b.version().observed(edit.lamport_timestamp));

  EXPECT_EQ(b.deferred_count(), 0u);

  // The genuine edit still applies afterwards, and moves the clock past it.
  ASSERT_TRUE(b.apply_op(edit, ReplicaId("a")));
  EXPECT_EQ(b.text(), "ls -la");
  EXPECT_EQ(b.lamport_clock().value, edit.lamport_timestamp.value + 1);

  // The highest value a peer may send still leaves our own edits later than it.
  EditOperation highest = local_edit(a, {0, 0}, "x").front();
  highest.lamport_timestamp.value = Buffer::kMaxRemoteLamport;
  ASSERT_TRUE(b.apply_op(highest, ReplicaId("a")));
  const auto own = local_edit(b, {0, 0}, "y");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_GT(own.front().lamport_timestamp.value, Buffer::kMaxRemoteLamport);
}

// Four replicas edit concurrently in rounds; at the end of each round every replica receives
// the others' operations, in a different order per replica. All end with the same text.
TEST(EditorRemoteEdits, ReplicasConvergeWhateverTheOrderOfConcurrentEdits) {
  std::mt19937 random(21);
  const std::u32string alphabet = U"xyz \n\u00e9\u4e16";
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<Buffer> replicas;
    for (const char* id : {"r1", "r2", "r3", "r4"}) replicas.emplace_back(ReplicaId(id), "git status\n");
    for (int round = 0; round < 30; ++round) {
      std::vector<std::vector<EditOperation>> sent(replicas.size());
      for (std::size_t r = 0; r < replicas.size(); ++r) {
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
          Buffer& buffer = replicas[r];
          const std::uint64_t start = random() % (buffer.len() + 1);
          const std::uint64_t end = std::min<std::uint64_t>(buffer.len(), start + random() % 3);
          std::string text;
          for (int c = static_cast<int>(random() % 3); c > 0; --c) {
            const char32_t one = alphabet[random() % alphabet.size()];
            switch (one) {
              case U'\u00e9': text += "\u00e9"; break;
              case U'\u4e16': text += "\u4e16"; break;
              default: text += static_cast<char>(one);
            }
          }
          if (text.empty() && start == end) continue;
          for (EditOperation& op : local_edit(buffer, {start, end}, text)) sent[r].push_back(std::move(op));
        }
      }
      for (std::size_t r = 0; r < replicas.size(); ++r) {
        std::vector<std::size_t> order;
        for (std::size_t from = 0; from < replicas.size(); ++from) {
          if (from != r) order.push_back(from);
        }
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t from : order) {
          deliver(replicas[r], sent[from]);
          deliver(replicas[r], sent[from]);  // Duplicates are ignored.
        }
      }
      for (std::size_t r = 1; r < replicas.size(); ++r) {
        ASSERT_EQ(replicas[r].text(), replicas[0].text()) << "trial " << trial << " round " << round;
      }
    }
  }
}

}  // namespace
