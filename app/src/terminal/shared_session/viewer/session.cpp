/*
 * Opens a viewer's connection on a detached thread, then turns what arrives into terminal changes
 * and network events whenever the owner polls. `connect` comes first, since it stores the address
 * and user that later rejoins reuse. Two channels carry results back, one for finished connection
 * attempts and one for server messages, and both are drained in `poll`, so the session's own
 * members are touched on the caller's thread alone. Each message goes first to `forwarded_event`;
 * if that gives no event, `on_message` changes the session itself. A lost connection or a gap in
 * the ordered events leads to a rejoin from the last event applied.
 */
#include "terminal/shared_session/viewer/session.h"

#include <mutex>
#include <thread>

#include "editor/view/model/buffer/wire.h"
#include "log.h"
#include "terminal/shared_session/server_urls.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::network";
namespace down = protocol::viewer_downstream;

}  // namespace

// A block that does not read is skipped and counted, and the rest keep their order: five blocks
// with the third unreadable give four blocks and a count of 1.
DecodedScrollback decode_scrollback(const protocol::Scrollback& scrollback) {
  DecodedScrollback out;
  out.blocks.reserve(scrollback.blocks.size());
  for (const auto& block : scrollback.blocks) {
    auto record = protocol::read_serialized_block(block.raw);
    if (record) out.blocks.push_back(std::move(*record));
    else ++out.unreadable;
  }
  return out;
}

std::optional<model::block::PromptSnapshot> prompt_snapshot_of(const protocol::ActivePrompt& prompt) {
  const auto* kivo = std::get_if<protocol::active_prompt::KivoPrompt>(&prompt);
  if (!kivo) return std::nullopt;
  auto snapshot = protocol::read_prompt_snapshot(kivo->text);
  if (!snapshot) {
    log::get(log_target)->error("Failed to deserialize prompt snapshot from shared session server: {}",
                                snapshot.error().text());
    return std::nullopt;
  }
  return std::move(*snapshot);
}

// No connection and no event loop exist yet: the first comes from the opener's thread, the second
// from the first successful join, so code here must test both before use.
ViewerSession::ViewerSession(std::shared_ptr<model::TerminalModel> model, grid::GridSize size,
                             std::function<void(std::vector<model::block::SerializedBlock>)> restore_blocks,
                             EventLoopLimits limits)
    : model_(std::move(model)),
      size_(size),
      restore_blocks_(std::move(restore_blocks)),
      limits_(limits),
      channel_(sync::unbounded<ConnectionEvent>()),
      opened_(sync::unbounded<std::shared_ptr<Opened>>()) {}

// The thread captures no `this`, which is what lets it be detached. The outcome is held by a
// shared pointer, so a connection that nobody takes out of the channel is destroyed along with it.
void ViewerSession::open_in_background(protocol::viewer_upstream::Initialize join, bool rejoin) {
  // The opener owns copies of all it needs; the channels outlive the session if it ends first.
  std::thread([url = url_, join = std::move(join), events = channel_.first, opened = opened_.first, rejoin] {
    auto result = std::make_shared<Opened>();
    result->rejoin = rejoin;
    auto connection = ViewerConnection::open(url, join, events);
    if (connection) result->connection = std::move(*connection);
    else result->error = connection.error();
    (void)opened.send(std::move(result));
  }).detach();
}

// A refused address is reported in the return value at once, without starting a thread. Otherwise
// the result is empty and the outcome comes later through `poll`. The join carries no viewer id,
// since the server gives one only on success.
std::vector<ViewerNetworkEvent> ViewerSession::connect(const std::string& url, const protocol::UserId& user) {
  url_ = url;
  user_ = user;
  protocol::viewer_upstream::Initialize join;
  join.user_id = user;
  if (!is_allowed_server_url(url)) {
    log::get(log_target)->warn("Refused a session-sharing server that is not wss");
    return {ne::FailedToJoin{JoinFailureKind::ConnectionFailed}};
  }
  open_in_background(std::move(join), false);
  return {};
}

void ViewerSession::send(protocol::ViewerUpstreamMessage message) {
  // A connection that refuses the message does not lose it: the code falls through and keeps it
  // for the next successful join or rejoin.
  if (joined_ && connection_ && connection_->send(message)) return;
  // Bounded: a pane that never joins keeps only the newest edits.
  if (kept_.size() >= 1024) kept_.pop_front();
  // With 1024 messages kept, the next one pushes out the oldest, so the count stays at 1024.
  kept_.push_back(std::move(message));
}

// Polls about every 2 ms and returns the first batch that is not empty. Ordered terminal events
// are applied inside `poll` but yield no network event, so they alone do not end the wait. With a
// timeout of zero or less the loop is not entered and nothing is polled.
std::vector<ViewerNetworkEvent> ViewerSession::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::vector<ViewerNetworkEvent> out;
  while (Clock::now() < deadline) {
    auto events = poll(Clock::now());
    for (auto& e : events) out.push_back(std::move(e));
    if (!out.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

std::vector<ViewerNetworkEvent> ViewerSession::poll(Clock::time_point now) {
  std::vector<ViewerNetworkEvent> out;
  // Finished attempts are drained before messages, so that a connection already delivered is in
  // place when its join reply is handled below and the kept messages can go out through it.
  while (auto opened = opened_.second.try_recv()) {
    auto& result = **opened;
    if (result.connection) {
      connection_ = std::move(result.connection);
    } else {
      log::get(log_target)->warn("Failed to connect to the session-sharing server: {}", result.error);
      // The flag travels with the attempt because the two failures differ for the pane: a failed
      // first join only shows a notice, while a failed rejoin ends the viewer's session.
      if (result.rejoin) out.push_back(ne::FailedToRejoin{});
      else out.push_back(ne::FailedToJoin{JoinFailureKind::ConnectionFailed});
    }
  }
  while (auto event = channel_.second.try_recv()) {
    if (auto* message = std::get_if<protocol::ViewerDownstreamMessage>(&*event)) {
      on_message(std::move(*message), now, out);
    } else if (joined_) {
      // The connection ended while joined: join again from the last event applied.
      out.push_back(ne::Reconnecting{});
      protocol::viewer_upstream::Initialize rejoin;
      rejoin.viewer_id = viewer_id_;
      rejoin.user_id = user_;
      // The loop knows the next number it expects, while the server is told the last one received:
      // expecting 8 sends 7. With no number yet, or with 0, the field stays unset, which also
      // keeps the subtraction from wrapping below zero.
      if (event_loop_ && event_loop_->next_event_no() && *event_loop_->next_event_no() > 0) {
        rejoin.last_received_event_no = *event_loop_->next_event_no() - 1;
      }
      // From here until the rejoin succeeds, `send` keeps messages instead of sending them.
      joined_ = false;
      connection_.reset();
      open_in_background(std::move(rejoin), true);
    }
  }
  // Checked after the drain, because the messages just taken may have filled the gap. The flag
  // lets one gap close the connection once, not on each poll, and holds until the rejoin is
  // confirmed.
  if (joined_ && event_loop_ && event_loop_->needs_resync(now) && !resync_requested_) {
    // A gap that did not fill: rather than freeze, the session is joined again from the last
    // event applied, and the server sends what follows it.
    resync_requested_ = true;
    // Closing is all that happens here; the rejoin starts in the branch above once the
    // connection's end arrives as an event.
    log::get(log_target)->warn("Shared-session events did not arrive in order in time; joining again");
    if (connection_) connection_->close();
  }
  return out;
}

// No branch moves anything out of `message`: when none is returned, `on_message` goes on to visit
// the same object and needs it whole.
std::optional<ViewerNetworkEvent> forwarded_event(protocol::ViewerDownstreamMessage& message) {
  return std::visit(
      [&](auto& m) -> std::optional<ViewerNetworkEvent> {
        using T = std::decay_t<decltype(m)>;
        // A dead first branch, so that each real one has the same `else if` form and can be added
        // or reordered freely.
        if constexpr (false) {
        } else if constexpr (std::is_same_v<T, down::ActivePromptUpdated>) {
          return ViewerNetworkEvent(ne::ActivePromptUpdated{m.update});
        } else if constexpr (std::is_same_v<T, down::ParticipantListUpdated>) {
          return ViewerNetworkEvent(ne::ParticipantListUpdated{std::make_shared<const protocol::ParticipantList>(m.list)});
        } else if constexpr (std::is_same_v<T, down::ParticipantPresenceUpdated>) {
          return ViewerNetworkEvent(ne::ParticipantPresenceUpdated{m.update});
        } else if constexpr (std::is_same_v<T, down::RoleRequestInFlight>) {
          return ViewerNetworkEvent(ne::RoleRequestInFlight{m.request_id});
        } else if constexpr (std::is_same_v<T, down::RoleRequestResponseMessage>) {
          // Stays empty for any response other than an approval, so a refusal still reaches the
          // pane, as an answer without a role.
          std::optional<protocol::Role> granted;
          if (const auto* approved = std::get_if<protocol::role_request_response::Approved>(&m.response)) {
            granted = approved->new_role;
          }
          return ViewerNetworkEvent(ne::RoleRequestResponse{granted});
        } else if constexpr (std::is_same_v<T, down::ParticipantRoleChanged>) {
          return ViewerNetworkEvent(ne::ParticipantRoleChanged{m.participant_id, m.reason, m.role});
        } else if constexpr (std::is_same_v<T, down::InputUpdated>) {
          // All of a batch or none of it: replicas never apply half an update.
          auto operations = editor::buffer::decode_operations(m.update.ops);
          if (!operations) {
            log::get(log_target)->warn("Failed to deserialize CRDT operations from server: {}", operations.error());
          } else {
            return ViewerNetworkEvent(ne::InputUpdated{m.update.id.buffer_id, std::move(*operations)});
          }
        } else if constexpr (std::is_same_v<T, down::CommandExecutionRequestFailed>) {
          return ViewerNetworkEvent(ne::CommandExecutionRequestFailed{m.reason});
        } else if constexpr (std::is_same_v<T, down::WriteToPtyRequestFailed>) {
          return ViewerNetworkEvent(ne::WriteToPtyRequestFailed{m.reason});
        } else if constexpr (std::is_same_v<T, down::LinkAccessLevelUpdated>) {
          return ViewerNetworkEvent(ne::LinkAccessLevelUpdated{m.role});
        } else if constexpr (std::is_same_v<T, down::TeamAccessLevelUpdated>) {
          return ViewerNetworkEvent(ne::TeamAccessLevelUpdated{m.team_uid, m.team_acl});
        }
        // Also reached by an input batch that failed to decode; `on_message` has no branch for
        // that type, so the batch ends there.
        return std::nullopt;
      },
      message);
}

std::size_t restore_snapshot(model::TerminalModel& model, const protocol::Scrollback& scrollback,
                             const std::function<void(std::vector<model::block::SerializedBlock>)>& restore_blocks) {
  auto decoded = decode_scrollback(scrollback);
  if (decoded.unreadable != 0) {
    log::get(log_target)->warn("{} of {} shared scrollback blocks could not be read", decoded.unreadable,
                               scrollback.blocks.size());
  }
  // Runs outside the guard taken below, so a callback that locks the model itself does not meet a
  // lock already held here.
  if (restore_blocks) restore_blocks(std::move(decoded.blocks));
  if (scrollback.is_alt_screen_active) {
    std::lock_guard guard(model.lock());
    model.enter_alt_screen(false);
  }
  return decoded.unreadable;
}

void ViewerSession::on_message(protocol::ViewerDownstreamMessage message, Clock::time_point now,
                               std::vector<ViewerNetworkEvent>& out) {
  if (auto event = forwarded_event(message)) {
    out.push_back(std::move(*event));
    return;
  }
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, down::JoinedSuccessfully>) {
          // The snapshot goes in before the event loop is built, because the loop starts from
          // `latest_event_no` and applies later events on top of the restored state.
          unreadable_blocks_ += restore_snapshot(*model_, m.scrollback, restore_blocks_);
          event_loop_.emplace(*model_, size_, m.latest_event_no, limits_);
          viewer_id_ = m.viewer_id;
          // Must be set before the kept messages go out below only in the sense that new ones now
          // bypass the queue. Each kept message is popped after the connection accepts it, so a
          // failed send leaves it and those behind it in order.
          joined_ = true;
          out.push_back(ne::JoinedSuccessfully{
              m.viewer_id, m.active_prompt, std::make_shared<const protocol::ParticipantList>(m.participant_list),
              std::make_shared<const std::string>(m.input_replica_id),
              kivo_core::interned_text::intern(m.viewer_firebase_uid)});
          while (!kept_.empty() && connection_ && connection_->send(kept_.front())) kept_.pop_front();
        } else if constexpr (std::is_same_v<T, down::RejoinedSuccessfully>) {
          joined_ = true;
          // Only a rejoin asked for because of a gap resets the loop; after a plain connection
          // loss it carries on as it was. The reset uses the same number the rejoin sent:
          // expecting 8 gives 7, and 0 or none gives none.
          if (resync_requested_ && event_loop_) {
            const auto next = event_loop_->next_event_no();
            event_loop_->reset(next && *next > 0 ? std::optional<std::uint64_t>(*next - 1) : std::nullopt);
          }
          resync_requested_ = false;
          out.push_back(ne::Rejoined{});
          out.push_back(ne::ParticipantListUpdated{std::make_shared<const protocol::ParticipantList>(m.participant_list)});
          while (!kept_.empty() && connection_ && connection_->send(kept_.front())) kept_.pop_front();
        } else if constexpr (std::is_same_v<T, down::FailedToJoin>) {
          // The viewer id is set by a successful join alone, so having one means that this refusal
          // answers a rejoin.
          if (viewer_id_) out.push_back(ne::FailedToRejoin{});
          else out.push_back(ne::FailedToJoin{join_failure_kind(m.reason)});
        } else if constexpr (std::is_same_v<T, down::SessionEnded>) {
          if (event_loop_) event_loop_->detach();
          out.push_back(ne::SessionEnded{m.reason});
        } else if constexpr (std::is_same_v<T, down::OrderedTerminalEventMessage>) {
          // An ordered event that comes before a join has built the loop is dropped. `now` is the
          // time of the whole poll, the same one the gap check uses afterwards.
          if (event_loop_) event_loop_->receive(std::move(m.event), now);
        } else if constexpr (std::is_same_v<T, down::ViewerRemoved>) {
          if (event_loop_) event_loop_->detach();
          out.push_back(ne::ViewerRemoved{});
        }
      },
      message);
}

}  // namespace kivo::terminal::shared_session::viewer
