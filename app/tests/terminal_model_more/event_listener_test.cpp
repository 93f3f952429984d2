// The PTY-bytes channel of the event listener: copies only for listeners, and a channel closed by
// a session being torn down is logged and the chunk dropped.
#include <gtest/gtest.h>

#include "terminal/event_listener.h"
#include "terminal_grid/grid_fixture.h"

namespace kivo::terminal {
namespace {

TEST(PtyBytesChannel, SendsToListenersAndLogsAClosedChannel) {
    model::grid::testing::LogCapture log{"kivo::terminal::event_listener"};
    auto [listener, receivers] = make_event_listener();
    listener.send_pty_bytes_read("nobody");  // no receiver: nothing to do
    auto receiver = receivers.pty_bytes->subscribe();
    listener.send_pty_bytes_read("chunk");
    auto got = receiver.try_recv();
    ASSERT_TRUE(got);
    EXPECT_EQ(**got, "chunk");
    EXPECT_EQ(log.text().find("Failed"), std::string::npos);

    receivers.pty_bytes->close();
    listener.send_pty_bytes_read("late");
    listener.send_pty_bytes_read("later");
    const std::string text = log.text();
    const std::string line = "warning Failed to send pty read event: channel closed";
    const auto first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + line.size()), std::string::npos);  // one per chunk
    EXPECT_FALSE(receiver.try_recv());
}

}  // namespace
}  // namespace kivo::terminal
