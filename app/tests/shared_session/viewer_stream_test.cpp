// The viewer's replay of the sharer's stream into a real terminal model: PTY output expands
// within its caps, events apply in number order within bounds, and sizes are clamped.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/viewer/event_loop.h"
#include "terminal/shared_session/viewer/session.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::shared_session {
namespace {

using protocol::OrderedTerminalEvent;
namespace et = protocol::event_type;

// Feeds hand-made events straight into the viewer's event loop, with no server or socket, and
// reads the effect from a small terminal model. output() makes compressed events with chosen
// numbers, receive() reports what became of each, and screen() shows the text that got through.
// Time is passed in as an argument, so deadlines are tested without sleeping. The remaining tests
// cover the byte format, prompt snapshots and the messages the terminal manager makes from a
// viewer's actions.
struct ViewerModel {
  ViewerModel() {
    model::TerminalModelOptions options{size};
    options.shared_session_status = model::SharedSessionStatus::ActiveReader;
    auto list = std::make_unique<model::grid::GridHandler>(size, 100, [](model::grid::GridEvent) {}, false, true, true);
    grid = list.get();
    hooks = std::make_unique<model::OneGridHooks>(*list);
    terminal = std::make_shared<model::TerminalModel>(channels.first, std::move(options), std::move(list), hooks.get());
  }
  std::string screen() const { return grid->text_in_rows({0, 0}, {size.lines - 1, size.columns - 1}, {}); }

  model::grid::GridSize size{10, 40, 8, 16};
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::unique_ptr<model::OneGridHooks> hooks;
  model::grid::GridHandler* grid = nullptr;
  std::shared_ptr<model::TerminalModel> terminal;
};

// Compresses the text the way the event loop expects it. The number is the caller's choice, so
// tests can make gaps and repeats.
OrderedTerminalEvent output(std::uint64_t no, std::string_view text) {
  return {no, et::PtyBytesRead{platform::compress_pty_bytes(text)}};
}

TEST(PtyBytes, ExpandWithinTheirCaps) {
  const std::string text(100'000, 'a');
  auto back = platform::expand_pty_bytes(platform::compress_pty_bytes(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
  // An empty string is a valid result, so the fallback "x" is there to tell it from a failure.
  EXPECT_EQ(platform::expand_pty_bytes(platform::compress_pty_bytes("")).value_or("x"), "");

  // Puts a size of the caller's choosing in front of a block, as four bytes with the lowest first:
  // 300 is 0x12C and becomes 2C 01 00 00.
  const auto announced = [](std::uint32_t size, std::string block) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out + block;
  };
  // The cases show two separate limits. Announcing 300 bytes is tiny next to the 100,000 that
  // expand above, yet it is too much for a one-byte block. Announcing 17 MiB is only 17 times its
  // 1 MiB block, yet it is too much in total. The last two stay within both limits and fail in the
  // expansion itself; substr(4) removes the real size so that a false one can be put in front.
  const struct {
    std::string bytes;
    std::string_view error;
  } bad[] = {
      {"", "shorter than"},
      {"\x01\x00", "shorter than"},
      // 4 GiB announced by a 1-byte block: refused before anything is allocated.
      {announced(0xFFFFFFFF, "x"), "over the limit"},
      {announced(300, "x"), "over the limit"},
      {announced(17u << 20, std::string(1u << 20, 'x')), "over the limit"},
      {announced(10, "\x50garbage"), "does not expand"},
      // A real block that expands to fewer bytes than announced.
      {announced(200, platform::compress_pty_bytes("hello").substr(4)), "does not expand"},
  };
  for (const auto& b : bad) {
    auto result = platform::expand_pty_bytes(b.bytes);
    // Must stop the test on an unexpected success, since error() may be read only from a failed
    // result.
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(b.error), std::string::npos) << result.error();
  }
}

TEST(ViewerEventLoop, AppliesInOrderAndDropsStaleNumbers) {
  ViewerModel viewer;
  // The 4 is the last number already applied, so 5 is the next one wanted. Events 7 and 6
  // therefore wait, and when 5 arrives all three are applied in order, leaving 8 as the next
  // number.
  viewer::ViewerEventLoop loop(*viewer.terminal, viewer.size, 4);
  const auto now = viewer::ViewerEventLoop::Clock::now();
  EXPECT_EQ(loop.receive(output(7, "C"), now), viewer::EventOutcome::Waiting);
  EXPECT_EQ(loop.receive(output(6, "B"), now), viewer::EventOutcome::Waiting);
  // A second copy of a waiting number is refused and the first is kept, which is why the screen
  // later reads "ABC" without an X. Number 3 is refused because it lies before the starting point.
  EXPECT_EQ(loop.receive(output(6, "X"), now), viewer::EventOutcome::Stale);
  EXPECT_EQ(loop.receive(output(3, "X"), now), viewer::EventOutcome::Stale);
  EXPECT_EQ(loop.waiting_events(), 2u);
  EXPECT_EQ(loop.receive(output(5, "A"), now), viewer::EventOutcome::Applied);
  EXPECT_EQ(loop.waiting_events(), 0u);
  EXPECT_EQ(loop.next_event_no(), 8u);
  EXPECT_EQ(viewer.screen().substr(0, 3), "ABC");

  // Output that does not expand is counted and skipped; the stream goes on.
  EXPECT_EQ(loop.receive({8, et::PtyBytesRead{"\xff\xff\xff\xff"}}, now), viewer::EventOutcome::Applied);
  // The bad event still used up number 8. If it had not, event 9 would be left waiting behind a
  // gap.
  EXPECT_EQ(loop.failed_expansions(), 1u);
  EXPECT_EQ(loop.receive(output(9, "D"), now), viewer::EventOutcome::Applied);
  EXPECT_EQ(viewer.screen().substr(0, 4), "ABCD");

  loop.detach();
  EXPECT_EQ(loop.receive(output(10, "E"), now), viewer::EventOutcome::Detached);
  EXPECT_EQ(viewer.screen().find('E'), std::string::npos);
}

TEST(ViewerEventLoop, AGapOrTooMuchWaitingAsksForAResync) {
  ViewerModel viewer;
  viewer::EventLoopLimits limits;
  limits.max_waiting_events = 3;
  limits.gap_deadline = std::chrono::seconds(2);
  // With no starting number, the first event to arrive sets it: 100 is applied at once and 101
  // becomes the next one wanted.
  viewer::ViewerEventLoop loop(*viewer.terminal, viewer.size, std::nullopt, limits);
  const auto start = viewer::ViewerEventLoop::Clock::now();
  EXPECT_EQ(loop.receive(output(100, "a"), start), viewer::EventOutcome::Applied);  // the first starts the stream
  EXPECT_EQ(loop.receive(output(102, "c"), start), viewer::EventOutcome::Waiting);
  // The gap opened at `start` with a limit of two seconds. One second later it is still tolerated,
  // and at exactly two seconds a resync is due.
  EXPECT_FALSE(loop.needs_resync(start + std::chrono::seconds(1)));
  EXPECT_TRUE(loop.needs_resync(start + std::chrono::seconds(2)));

  // Resetting to 100 makes 101 the next number again, drops the waiting 102 and stops the gap's
  // clock, so even three seconds after the start no resync is asked for.
  loop.reset(100);
  EXPECT_FALSE(loop.needs_resync(start + std::chrono::seconds(3)));
  // Events 103, 104 and 105 fill the three waiting places. Event 106 is then turned away, not
  // stored, and the overflow calls for a resync at once, with no time passed.
  for (std::uint64_t no = 103; no < 106; ++no) EXPECT_EQ(loop.receive(output(no, "x"), start), viewer::EventOutcome::Waiting);
  EXPECT_EQ(loop.receive(output(106, "x"), start), viewer::EventOutcome::Overflow);
  EXPECT_TRUE(loop.needs_resync(start));
  EXPECT_EQ(loop.waiting_events(), 3u);
}

TEST(ViewerEventLoop, TheSharersSizeIsClamped) {
  ViewerModel viewer;
  viewer::ViewerEventLoop loop(*viewer.terminal, viewer.size, 0);
  const auto now = viewer::ViewerEventLoop::Clock::now();
  // Zero rows are raised to 1 and 2147483648 columns are cut to 2000, giving 1 × 2000 = 2000
  // cells. The 30 by 100 that follows is within bounds and is used as given, for 3000 cells.
  loop.receive({1, et::Resize{{0, 1u << 31}}}, now);
  EXPECT_EQ(viewer.terminal->visible_columns(), 2000u);
  EXPECT_EQ(viewer.terminal->visible_cells(), 2000u);
  loop.receive({2, et::Resize{{30, 100}}}, now);
  EXPECT_EQ(viewer.terminal->visible_cells(), 3000u);
  // A finished command carries the id of the block that comes next, and the loop keeps it for
  // next_block_id().
  loop.receive({3, et::CommandExecutionFinished{"precmd-1-1"}}, now);
  EXPECT_EQ(loop.next_block_id(), "precmd-1-1");
}

// A PS1 prompt has no snapshot to give. A Kivo prompt is parsed from its JSON text, and text with
// a second value after the first object yields no snapshot rather than a partial one.
TEST(ViewerPrompt, AKivoPromptSnapshotIsReadOrLeftAsItWas) {
  EXPECT_FALSE(viewer::prompt_snapshot_of(protocol::active_prompt::PS1{}));
  auto snapshot = viewer::prompt_snapshot_of(
      protocol::active_prompt::KivoPrompt{R"({"chips":[],"same_line_prompt_enabled":true,"separator":"PercentSign"})"});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->separator, "PercentSign");
  EXPECT_FALSE(viewer::prompt_snapshot_of(protocol::active_prompt::KivoPrompt{R"({"chips":[]} {})"}));
}

}  // namespace
}  // namespace kivo::terminal::shared_session

namespace kivo::terminal::shared_session {
namespace {

TEST(ViewerViewEvents, OnlyAnActiveEditorsCommandsAndEditsForTheActiveBlockAreSent) {
  ViewerModel pane;
  // The manager gets an empty view on purpose: the events in this test are judged by the returned
  // outcome alone.
  auto view = std::shared_ptr<viewer::ViewerTerminalView>();
  viewer::ViewerTerminalManager manager(pane.terminal, view);
  namespace ve = viewer::view_event;
  // Flattens an outcome to text so that cases compare in one line: the encoded message, "restart"
  // for a reconnect, or an empty string when there is nothing to send.
  const auto sent = [](const viewer::ViewEventOutcome& outcome) -> std::string {
    if (const auto* message = std::get_if<protocol::ViewerUpstreamMessage>(&outcome)) return protocol::encode(*message);
    if (std::holds_alternative<viewer::RestartConnection>(outcome)) return "restart";
    return "";
  };
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput, true);
  // A reader's Enter sends nothing.
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ExecuteCommand{true, "b1", "ls"}, "b1")), "");
  // The same command that was refused above now gives a message, so the status is what made the
  // difference; it started as ActiveReader in the ViewerModel constructor.
  pane.terminal->set_shared_session_status(model::SharedSessionStatus::ActiveExecutor);
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ExecuteCommand{true, "b1", "ls"}, "b1")),
            R"({"ExecuteCommand":{"buffer_id":"b1","command":"ls"}})");
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ExecuteCommand{true, "b0", "ls"}, "b1")), "") << "an older block";
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ExecuteCommand{false, "b1", "ls"}, "b1")), "") << "another source";
  // Operations travel as arrays of byte values, so "{}" becomes 123 and 125. The participant id is
  // empty because this manager has not been through a join.
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::SharedInputEdited{"b1", {"{}"}}, "b1")),
            R"({"UpdateInput":{"id":{"participant_id":"","buffer_id":"b1","op_no":0},"ops":[[123,125]]}})");
  // Numbers count up per buffer: the second edit to "b1" gets 1.
  EXPECT_NE(sent(manager.handle_terminal_view_event(ve::SharedInputEdited{"b1", {}}, "b1")).find(R"("op_no":1)"),
            std::string::npos);
  EXPECT_NE(sent(manager.handle_terminal_view_event(ve::SharedInputEdited{"b2", {}}, "b2")).find(R"("op_no":0)"),
            std::string::npos)
      << "a new buffer numbers from 0";
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput, false);
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ExecuteCommand{true, "b1", "ls"}, "b1")), "") << "flag off";

  // Asked with the flag still off: role requests and selections do not depend on collaborative
  // input.
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::RequestRole{protocol::Role::Executor}, "b1")),
            R"({"RequestRole":"Executor"})");
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::CancelRoleRequest{"r"}, "b1")), R"({"CancelRoleRequest":"r"})");
  const protocol::Selection blocks = protocol::selection::Blocks{{"b1"}};
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::SelectionChanged{blocks, 4}, "b1")),
            R"({"UpdateSelection":{"selection":{"Blocks":{"block_ids":["b1"]}},"event_no":4}})");
  // Only the selection itself is compared with the one sent before; a newer event number alone
  // does not cause another message.
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::SelectionChanged{blocks, 5}, "b1")), "") << "unchanged";
  EXPECT_EQ(sent(manager.handle_terminal_view_event(ve::ReconnectSharedSession{}, "b1")), "restart");
}

}  // namespace
}  // namespace kivo::terminal::shared_session
