// Rich items placed in a real block list around its active block, as a shell drives it.
#include <gtest/gtest.h>

#include <thread>

#include "support/block_session.h"

namespace kivo::terminal::model::blocks {
namespace {

using namespace std::chrono_literals;

struct Session : kivo::test::BlockSession {
  Session() : BlockSession(block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000}) { bootstrap("$ "); }
  // Tree index of the rich content view `id`, and of the active block's item.
  std::uint64_t rich(std::uint64_t id) const { return *list.heights().rich_item_position({kRichContentKind, id}); }
  std::uint64_t active_item() const {
    const auto items = list.heights().tree().items();
    for (std::size_t i = items.size(); i-- > 0;) {
      if (items[i].as<height_item::Block>()) return i;
    }
    return 0;
  }
  // The id of the rich item stored at tree index `at`.
  std::uint64_t id_at(std::uint64_t at) const { return list.heights().tree().items()[at].as<height_item::RichContent>()->id; }
};

TEST(RichContent, APromptOrAFreshCommandKeepsItemsAboveItALongRunningOneBelow) {
  Session s;
  s.list.insert_rich_content_block(0, 1, 3.0, true);
  EXPECT_EQ(s.rich(1) + 1, s.active_item()) << "an idle prompt: above it";

  const auto started = std::chrono::steady_clock::now();
  s.start("sleep 1");
  s.list.insert_rich_content_block(0, 2, 3.0, true);
  if (std::chrono::steady_clock::now() - started < 50ms) {  // a stalled machine may already be past the mark
    EXPECT_EQ(s.rich(2) + 1, s.active_item()) << "just started: above the running command";
  }
  std::this_thread::sleep_for(60ms);
  s.list.insert_rich_content_block(0, 3, 3.0, false);
  EXPECT_LT(s.rich(3), s.active_item()) << "an item that may not follow stays above";
  s.list.insert_rich_content_block(1, 4, 3.0, true);
  EXPECT_GT(s.rich(4), s.active_item()) << "past 50 ms: below";
  s.list.insert_rich_content_block(0, 5, 3.0, true);
  EXPECT_GT(s.rich(5), s.rich(4)) << "and every later one, at the end";

  // Every stored index still names its own item after the insertions around it.
  for (std::uint64_t id : {1, 2, 3, 4, 5}) EXPECT_EQ(s.id_at(s.rich(id)), id);
  EXPECT_GE(s.wakeups, 5);
}

TEST(RichContent, InsertionAtABlockKeepsLaterPositionsValid) {
  Session s;
  s.start("sleep 1");
  std::this_thread::sleep_for(60ms);
  s.list.insert_rich_content_block(0, 7, 2.0, true);  // after the active block
  const std::uint64_t before = s.rich(7);
  const std::uint64_t at = s.list.insert_rich_content_at(s.list.blocks().size() - 1, {height_item::RichContent{8, 1.0, false}});
  EXPECT_EQ(at + 1, s.active_item());
  EXPECT_EQ(s.rich(7), before + 1);
  EXPECT_EQ(s.id_at(s.rich(7)), 7u);
}

}  // namespace
}  // namespace kivo::terminal::model::blocks
