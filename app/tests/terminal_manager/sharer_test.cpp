/*
 * Exercises the sharer's outgoing message path and its request decisions without an app or a
 * network. A Wire connects a SharerSendPath to an in-memory channel, so a test sets the connection
 * state, sends, and compares the exact JSON strings that drain takes out. Ordered terminal events
 * also stay in the path until they are acknowledged, and the outage and resend tests look at that
 * store. The remaining tests pass hand-made statuses and facts straight to the deciding functions
 * and check the answer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "terminal/shared_session/sharer/sharer_events.h"
#include "terminal/shared_session/sharer/send_path.h"

namespace kivo::terminal::shared_session::sharer {
namespace {

using protocol::RejectionReason;
using protocol::Role;
namespace su = protocol::sharer_upstream;

struct Wire {
  // Declared before path, because members are initialized in declaration order and path is built
  // from channel.first.
  std::pair<sync::Sender<std::string>, sync::Receiver<std::string>> channel = sync::unbounded<std::string>();
  SharerSendPath path;
  explicit Wire(std::size_t limit = max_unacked_events) : path(channel.first, limit) {}
  // Empties the channel without waiting, so each call returns what was sent since the one before.
  // Tests also call it just to discard earlier traffic.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    while (auto m = channel.second.try_recv()) out.push_back(*m);
    return out;
  }
};

su::OrderedTerminalEventMessage bytes_event(std::uint64_t n, const std::string& bytes) {
  return {{n, protocol::event_type::PtyBytesRead{bytes}}};
}

TEST(SharerSendPath, OfflineEventsAreKeptAndResentInOrderOthersDropped) {
  Wire w;
  w.path.set_state(ConnectionState::Reconnecting);
  w.path.send_upstream_message(bytes_event(0, "a"));
  // 0xff is not valid UTF-8 by itself. The payload travels as an array of numbers, so it arrives
  // as 255 in the resend below.
  w.path.send_upstream_message(bytes_event(1, "\xff"));
  w.path.send_upstream_message(su::Ping{});
  w.path.send_active_prompt_update(protocol::active_prompt::KivoPrompt{"p"});
  EXPECT_TRUE(w.drain().empty());
  // Of the four messages just the two ordered events are held for a resend. The ping is gone,
  // while the prompt is remembered as the last one although it was not sent.
  ASSERT_EQ(w.path.unacked_events().size(), 2u);
  EXPECT_EQ(w.path.last_active_prompt(), protocol::ActivePrompt(protocol::active_prompt::KivoPrompt{"p"}));

  w.path.set_state(ConnectionState::Established);
  w.path.send_upstream_message(bytes_event(3, "c"));  // 2 is missing: the resend stops before it
  // Throws away what went out on the live connection, so that the next drain shows the resend
  // alone.
  w.drain();
  // The argument is the first number to resend, itself included: 0 and 1 go out, 2 is not there,
  // so 3 stays unsent.
  w.path.resend_unacknowledged_events(0);
  EXPECT_EQ(w.drain(), (std::vector<std::string>{
                           R"({"OrderedTerminalEvent":{"event_no":0,"event_type":{"PtyBytesRead":{"bytes":[97]}}}})",
                           R"({"OrderedTerminalEvent":{"event_no":1,"event_type":{"PtyBytesRead":{"bytes":[255]}}}})"}));
  // An acknowledgement covers the lower numbers too: 1 removes both 0 and 1, which leaves 3 as the
  // first one held.
  w.path.acknowledge(1);
  EXPECT_EQ(w.path.unacked_events().begin()->first, 3u);
  w.path.send_active_prompt_update(protocol::active_prompt::PS1{});
  EXPECT_EQ(w.drain(), std::vector<std::string>{R"({"UpdateActivePrompt":{"active_prompt":"PS1","last_event_no":0}})"});
  EXPECT_EQ(w.path.last_active_prompt(), protocol::ActivePrompt(protocol::active_prompt::PS1{}));
}

TEST(SharerSendPath, AnOutageKeepsOnlyTheNewestEventsAndCountsTheRest) {
  Wire w(3);
  w.path.set_state(ConnectionState::Reconnecting);
  // Five events meet a limit of three: 0 and 1 are pushed out and counted, 2, 3 and 4 stay.
  for (std::uint64_t n = 0; n < 5; ++n) w.path.send_upstream_message(bytes_event(n, "x"));
  ASSERT_EQ(w.path.unacked_events().size(), 3u);
  EXPECT_EQ(w.path.unacked_events().begin()->first, 2u);
  EXPECT_EQ(w.path.dropped_unacked_events(), 2u);
  // Replacing a kept number is no growth.
  w.path.send_upstream_message(bytes_event(4, "y"));
  EXPECT_EQ(w.path.dropped_unacked_events(), 2u);
}

TEST(SharerSendPath, InputUpdatesAreNumberedPerBufferAndNeedAParticipant) {
  Wire w;
  w.path.set_state(ConnectionState::Established);
  const std::vector<nlohmann::json> ops{nlohmann::json{{"a", 1}}};
  w.path.send_input_operations("A", ops);
  // Without a participant id nothing is sent and no number is used up, so the first real update
  // below still starts at 0.
  EXPECT_TRUE(w.drain().empty());
  EXPECT_EQ(w.path.input_op_no(), 0u);

  w.path.set_participant_id(std::string("p1"));
  // The buffers A, A, B, A get the numbers 0, 1, 0, 0. A change of buffer starts the count again,
  // and coming back to A does not pick up where A left off.
  for (const char* buffer : {"A", "A", "B", "A"}) w.path.send_input_operations(buffer, ops);
  const auto sent = w.drain();
  ASSERT_EQ(sent.size(), 4u);
  // Each operation is written as JSON and sent as the array of its bytes, so the seven characters
  // of {"a":1} become seven numbers.
  EXPECT_EQ(sent[0], R"({"UpdateInput":{"id":{"participant_id":"p1","buffer_id":"A","op_no":0},"ops":[[123,34,97,34,58,49,125]]}})");
  for (auto [i, n] : {std::pair{1, "1"}, {2, "0"}, {3, "0"}}) {
    EXPECT_NE(sent[i].find(std::string("\"op_no\":") + n), std::string::npos) << sent[i];
  }
  // An operation that cannot be written (not UTF-8) sends nothing and keeps the number.
  const std::vector<nlohmann::json> bad{nlohmann::json("\xff")};
  w.path.send_input_operations("A", bad);
  EXPECT_TRUE(w.drain().empty());
  // The last A went out as 0, so 1 is next and is still free for the next operation that can be
  // written.
  EXPECT_EQ(w.path.input_op_no(), 1u);
}

TEST(SharerSendPath, AClosedChannelDropsTheMessage) {
  Wire w;
  w.path.set_state(ConnectionState::Established);
  // With the receiving end closed a send fails. The role update is lost, but the ordered event is
  // still held and could be resent.
  w.channel.second.close();
  w.path.send_user_role_update("u1", Role::Executor);
  w.path.send_upstream_message(bytes_event(0, "a"));
  EXPECT_EQ(w.path.unacked_events().size(), 1u);
}

TEST(SharerSessionStatus, OnlyAPendingShareGoesLiveOnInitialization) {
  using S = SharedSessionStatus;
  EXPECT_EQ(status_after_session_initialized(S::SharePending, true), S::ActiveSharer);
  EXPECT_EQ(status_after_session_initialized(S::SharePendingPreBootstrap, true), S::ActiveSharer);
  // A repeated confirmation leaves a live share as it is.
  EXPECT_EQ(status_after_session_initialized(S::ActiveSharer, true), S::ActiveSharer);
  // Late, after a stop or a failure.
  EXPECT_FALSE(status_after_session_initialized(S::NotShared, true));
  // Even a pending share gets no new status when the second argument is false.
  EXPECT_FALSE(status_after_session_initialized(S::SharePending, false));
  EXPECT_FALSE(status_after_session_initialized(S::ActiveReader, true));
}

template <class T>
bool is(const ViewerRequestDecision& d) {
  return std::holds_alternative<T>(d);
}
// Gives nullopt for every outcome other than Reject, so comparing with a reason also fails when
// the request was allowed or dropped.
std::optional<RejectionReason> rejected(const ViewerRequestDecision& d) {
  if (auto* r = std::get_if<viewer_request::Reject>(&d)) return r->reason;
  return std::nullopt;
}

TEST(ViewerRequests, RolesAndTheActiveBlockDecide) {
  const auto facts = [](bool active, bool busy, std::optional<Role> role) {
    // The first fact, the feature switch, is fixed to on here. The last check of the test builds
    // its own facts with it off.
    return ViewerRequestFacts{true, active, busy, role};
  };
  // Edits: a reader's are refused, another block's are ignored.
  EXPECT_TRUE(is<viewer_request::Allow>(decide_input_update(facts(true, false, Role::Executor))));
  EXPECT_EQ(rejected(decide_input_update(facts(true, false, Role::Reader))), RejectionReason::InsufficientPermissions);
  // A missing role is an outcome of its own, not a rejection with a reason.
  EXPECT_TRUE(is<viewer_request::UnknownRole>(decide_input_update(facts(true, false, std::nullopt))));
  EXPECT_TRUE(is<viewer_request::Drop>(decide_input_update(facts(false, false, Role::Executor))));
  // Commands: stale unless the active block is idle.
  EXPECT_TRUE(is<viewer_request::Allow>(decide_command_execution(facts(true, false, Role::Executor))));
  EXPECT_EQ(rejected(decide_command_execution(facts(true, true, Role::Executor))), RejectionReason::StaleBuffer);
  // Another block's command is answered with a rejection, unlike an edit for another block, which
  // is dropped silently.
  EXPECT_EQ(rejected(decide_command_execution(facts(false, false, Role::Executor))), RejectionReason::StaleBuffer);
  EXPECT_EQ(rejected(decide_command_execution(facts(true, false, Role::Reader))),
            RejectionReason::InsufficientPermissions);
  // Bytes: only into a running program.
  EXPECT_TRUE(is<viewer_request::Allow>(decide_write_to_pty(facts(true, true, Role::Executor))));
  // The busy fact works the other way round than for commands: an idle block is what makes bytes
  // stale.
  EXPECT_EQ(rejected(decide_write_to_pty(facts(true, false, Role::Executor))), RejectionReason::StaleBuffer);
  EXPECT_EQ(rejected(decide_write_to_pty(facts(true, true, Role::Reader))), RejectionReason::InsufficientPermissions);
  // With the feature off nothing is answered.
  EXPECT_TRUE(is<viewer_request::Drop>(decide_command_execution(ViewerRequestFacts{false, true, false, Role::Executor})));
}

}  // namespace
}  // namespace kivo::terminal::shared_session::sharer
