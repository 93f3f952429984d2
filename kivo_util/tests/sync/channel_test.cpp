/*
 * Checks a channel with many senders and one receiver: order, blocking when full, and what each
 * side sees once the other is gone. A receiver can also be watched from an event loop, through a
 * file descriptor that poll accepts or through a waker callback, and both are tested against items
 * and close.
 */
#include "sync/channel.h"

#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kivo::sync {
namespace {

// A timeout of zero makes poll report the present state without waiting.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(Channel, DeliversInOrderFromManyProducersAndClosesWhenSendersAreGone) {
  auto [tx, rx] = unbounded<int>();
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    // Each producer captures its own copy of the sender, which goes away with its thread's
    // callable.
    producers.emplace_back([tx = tx, p] {
      for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(p * 1000 + i));
    });
  }
  { auto drop = std::move(tx); }
  std::vector<int> last(4, -1);
  int count = 0;
  // The sender of this thread was moved out and destroyed above, so the loop ends once the
  // producers are done. One sender left alive here would keep recv waiting for ever.
  while (auto v = rx.recv()) {
    // The thousands carry the producer: 2005 is item 5 of producer 2. Order holds only within one
    // producer, so each has its own last value.
    int p = *v / 1000;
    EXPECT_GT(*v, last[p]) << "per-producer order";
    last[p] = *v;
    ++count;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(count, 4000);
  EXPECT_EQ(rx.recv().error(), RecvError::Disconnected);
}

TEST(Channel, SendAfterReceiverIsGoneHandsTheValueBack) {
  auto [tx, rx] = unbounded<std::string>();
  { auto drop = std::move(rx); }
  auto sent = tx.send("kept");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, SendError<std::string>::Kind::Disconnected);
  EXPECT_EQ(sent.error().value, "kept");
}

TEST(Channel, ClosedChannelStillDrainsQueuedItems) {
  auto [tx, rx] = unbounded<int>();
  ASSERT_TRUE(tx.send(1));
  // Closing stops the channel while the sender still exists; the item already queued must come out
  // before the receiver sees Disconnected.
  tx.close();
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(Channel, BoundedBlocksWhileFullAndTrySendReportsFull) {
  auto [tx, rx] = bounded<int>(1);
  ASSERT_TRUE(tx.send(1));
  EXPECT_EQ(tx.try_send(2).error().kind, SendError<int>::Kind::Full);
  std::atomic<bool> sent{false};
  std::thread t([&, tx = tx] {
    ASSERT_TRUE(tx.send(3));
    sent = true;
  });
  // The pause gives the thread time to reach its send. However it is scheduled, the full queue
  // holds that send back until the recv below makes room.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(rx.recv().value(), 1);
  t.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(rx.recv().value(), 3);
}

TEST(Channel, PollFdIsReadableExactlyWhileItemsWaitOrClosed) {
  auto [tx, rx] = unbounded<int>();
  int fd = rx.poll_fd();
  EXPECT_FALSE(readable(fd));
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  EXPECT_TRUE(readable(fd));
  ASSERT_TRUE(rx.try_recv());
  EXPECT_TRUE(readable(fd)) << "one item still waits";
  ASSERT_TRUE(rx.try_recv());
  EXPECT_FALSE(readable(fd));
  tx.close();
  EXPECT_TRUE(readable(fd)) << "close must wake a poller";
}

// Send 1 finds the queue empty and wakes; send 2 does not. Draining arms the waker again, so send
// 3 gives the second wake and the close gives the third.
TEST(Channel, WakerFiresOnFirstItemAndOnCloseOnly) {
  auto [tx, rx] = unbounded<int>();
  std::atomic<int> wakes{0};
  rx.set_waker([&] { ++wakes; });
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  EXPECT_EQ(wakes.load(), 1) << "one wake per empty->non-empty edge";
  while (rx.try_recv()) {
  }
  ASSERT_TRUE(tx.send(3));
  EXPECT_EQ(wakes.load(), 2);
  tx.close();
  EXPECT_EQ(wakes.load(), 3);
}

// Without the call at once, an item that came before the waker would go unannounced, as the queue
// is no longer empty.
TEST(Channel, WakerSetAfterItemsArrivedFiresAtOnce) {
  auto [tx, rx] = unbounded<int>();
  ASSERT_TRUE(tx.send(1));
  int wakes = 0;
  rx.set_waker([&] { ++wakes; });
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace kivo::sync
