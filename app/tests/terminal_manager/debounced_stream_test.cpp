/*
 * Feeds integers through a channel into a debounced stream and checks what each poll returns:
 * pending, an item or the end. Time is an argument of the poll, so the tests step through made-up
 * instants instead of sleeping. Sending carries no time, so the quiet period counts from the poll
 * that picks an item up.
 */
#include <gtest/gtest.h>

#include "terminal/debounced_stream.h"

namespace kivo::terminal {
namespace {

using namespace std::chrono_literals;
using Stream = DebouncedStream<int>;

bool pending(const Stream::Poll& p) { return std::holds_alternative<Stream::Pending>(p); }
bool ended(const Stream::Poll& p) { return std::holds_alternative<Stream::Ended>(p); }
std::optional<int> item(const Stream::Poll& p) {
  if (auto* v = std::get_if<int>(&p)) return *v;
  return std::nullopt;
}

TEST(DebouncedStream, ABurstYieldsItsLastItemAfterTheQuietPeriod) {
  auto [tx, rx] = sync::unbounded<int>();
  Stream stream(std::move(rx), 40ms);
  const auto t0 = Stream::Clock::time_point{} + 1h;
  EXPECT_TRUE(pending(stream.poll_next(t0)));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(tx.send(i));
    EXPECT_TRUE(pending(stream.poll_next(t0 + (i - 1) * 10ms)));
  }
  // The last item was picked up at 20 ms and restarted the 40 ms wait, so 59 ms is still too early
  // and 60 ms is due.
  EXPECT_EQ(stream.deadline(), t0 + 20ms + 40ms);
  EXPECT_TRUE(pending(stream.poll_next(t0 + 59ms)));
  EXPECT_EQ(item(stream.poll_next(t0 + 60ms)), 3);
  // Yielded once: idle again.
  EXPECT_TRUE(pending(stream.poll_next(t0 + 200ms)));
  EXPECT_FALSE(stream.deadline());
}

TEST(DebouncedStream, ClosingHandsOutThePendingItemAtOnceThenEnds) {
  auto [tx, rx] = sync::unbounded<int>();
  Stream stream(std::move(rx), 40ms);
  const auto t0 = Stream::Clock::time_point{} + 1h;
  ASSERT_TRUE(tx.send(7));
  EXPECT_TRUE(pending(stream.poll_next(t0)));
  // Assigning over `tx` destroys the old sender and closes the channel.
  tx = sync::unbounded<int>().first;  // the only sender goes
  EXPECT_EQ(item(stream.poll_next(t0 + 1ms)), 7);
  EXPECT_TRUE(ended(stream.poll_next(t0 + 2ms)));
  EXPECT_TRUE(ended(stream.poll_next(t0 + 1h)));
}

TEST(DebouncedStream, AClosedChannelWithNothingPendingEnds) {
  auto [tx, rx] = sync::unbounded<int>();
  Stream stream(std::move(rx), 10ms);
  { auto gone = std::move(tx); }
  EXPECT_TRUE(ended(stream.poll_next(Stream::Clock::now())));
}

}  // namespace
}  // namespace kivo::terminal
