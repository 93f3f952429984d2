/*
 * Checks that a broadcast gives each receiver its own view of the items: where it starts, what it
 * loses when it falls behind, and how a close ends it.
 */
#include "sync/broadcast.h"

#include <thread>

#include <gtest/gtest.h>

namespace kivo::sync {
namespace {

TEST(Broadcast, EveryReceiverSeesItemsSentAfterItSubscribed) {
  Broadcast<int> channel;
  channel.send(0);
  auto a = channel.subscribe();
  channel.send(1);
  auto b = channel.subscribe();
  channel.send(2);
  // Receiver a joined after 0 was sent and so starts at 1; b joined later still and starts at 2.
  EXPECT_EQ(a.try_recv(), 1);
  EXPECT_EQ(a.try_recv(), 2);
  EXPECT_EQ(b.try_recv(), 2);
  EXPECT_EQ(b.try_recv(), std::nullopt);
}

TEST(Broadcast, CloseWakesAWaitingReceiverAfterItDrains) {
  Broadcast<int> channel;
  auto rx = channel.subscribe();
  channel.send(7);
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    channel.close();
  });
  // The queued 7 comes out first. The next call then waits for the close, which ends it with
  // nullopt.
  EXPECT_EQ(rx.recv(), 7);
  EXPECT_EQ(rx.recv(), std::nullopt);
  EXPECT_TRUE(rx.is_closed());
  closer.join();
}

TEST(Broadcast, SlowReceiverLosesOldestItemsAndCountsThem) {
  // Room for two items keeps 3 and 4 of the five sent, so 0, 1 and 2 are lost and the lag is 3.
  Broadcast<int> channel(2);
  auto rx = channel.subscribe();
  for (int i = 0; i < 5; ++i) channel.send(i);
  EXPECT_EQ(rx.lagged(), 3u);
  EXPECT_EQ(rx.try_recv(), 3);
  EXPECT_EQ(rx.try_recv(), 4);
}

TEST(Broadcast, DroppedReceiversAreNotCounted) {
  Broadcast<int> channel;
  auto a = channel.subscribe();
  { auto b = channel.subscribe(); }
  EXPECT_EQ(channel.receiver_count(), 1u);
}

}  // namespace
}  // namespace kivo::sync
