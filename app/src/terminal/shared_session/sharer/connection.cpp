// The sharer's websocket to the session-sharing server: creating the session, the messages the
// server sends, the numbered stream of the terminal's events within the byte budget, and resuming
// the session after a dropped connection.
#include <limits>
#include <mutex>

#include "editor/view/model/buffer/wire.h"
#include "features/feature_flag.h"
#include "log.h"
#include "terminal/shared_session/network/model_timer.h"
#include "terminal/shared_session/network/received_text.h"
#include "terminal/shared_session/network/send_loop.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/server_urls.h"
#include "terminal/shared_session/sharer/network.h"

#include "terminal/model/block/serialized_block.h"
#include "settings/safe_mode_settings.h"
#include "terminal/model/secrets.h"
#include "terminal/shared_session/sharer/ordered_events.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

namespace ws = kivo::websocket;
namespace down = protocol::sharer_downstream;
namespace up = protocol::sharer_upstream;

auto logger() { return kivo::log::get("kivo::terminal::shared_session::sharer::network"); }

const network::SendLoopTexts kSendTexts{
    "kivo::terminal::shared_session::sharer::network",
    "Closing websocket to session sharing server as sharer",
    "Failed to close session sharing websocket as sharer due to ",
    "Failed to send message over shared session websocket as sharer: ",
    ". Terminating connection.",
};

const network::ReceiveTexts kReceiveTexts{
    "kivo::terminal::shared_session::sharer::network",
    "Got error from shared session sharer websocket: ",
    "Received unexpected message from shared session websocket as sharer",
};

// The switch has no default case, and anything it does not return for, InternalServerError
// included, falls through to the last line.
std::string_view reason_name(const protocol::SessionTerminatedReason& reason) {
  using K = protocol::SessionTerminatedReason::Kind;
  switch (reason.kind) {
    case K::ExceededSizeLimit: return "ExceededSizeLimit";
    case K::NoUserQuotaRemaining: return "NoUserQuotaRemaining";
    case K::InternalServerError: break;
  }
  return "InternalServerError";
}

std::string_view reason_name(protocol::FailedToReconnectReason reason) {
  using R = protocol::FailedToReconnectReason;
  switch (reason) {
    case R::Invalid: return "Invalid";
    case R::SessionNotFound: return "SessionNotFound";
    case R::WrongPassword: return "WrongPassword";
    case R::WrongReconnectionToken: return "WrongReconnectionToken";
    case R::WrongFirebaseUid: return "WrongFirebaseUid";
    case R::NoUserQuotaRemaining: return "NoUserQuotaRemaining";
    case R::SessionNotAccessible: return "SessionNotAccessible";
  }
  return "Invalid";
}

// Turns the server's reason into the event kind listeners get. Its details travel only with Other;
// the specific kinds leave them empty. A quota refusal is split by quota type, and any type but
// BytesUsed counts as the sessions-created quota.
sharer_event::FailedToInitializeSession initialize_failure(const protocol::FailedToInitializeSessionReason& reason) {
  using K = protocol::FailedToInitializeSessionReason::Kind;
  using sharer_event::InitializeFailure;
  switch (reason.kind) {
    case K::ScrollbackTooLarge: return {InitializeFailure::ScrollbackTooLarge, {}};
    case K::NoUserQuotaRemaining:
      return {reason.quota_type == protocol::QuotaType::BytesUsed ? InitializeFailure::NoQuotaBytesUsed
                                                                  : InitializeFailure::NoQuotaSessionsCreated,
              {}};
    case K::UserNotFound: return {InitializeFailure::UserNotFound, {}};
    case K::InternalServerError: break;
  }
  return {InitializeFailure::Other, reason.details};
}

sharer_event::SessionTerminated termination(const protocol::SessionTerminatedReason& reason) {
  using K = protocol::SessionTerminatedReason::Kind;
  using sharer_event::TerminationReason;
  switch (reason.kind) {
    case K::ExceededSizeLimit: return {TerminationReason::ExceededSizeLimit, {}};
    case K::NoUserQuotaRemaining: return {TerminationReason::NoUserQuotaRemaining, {}};
    case K::InternalServerError: break;
  }
  return {TerminationReason::InternalServerError, reason.details};
}

// Adds without wrapping: with a at the maximum minus 3 and b at 5, b exceeds the 3 that are left,
// so the result is the maximum. A wrapped sum would be 1 and would slip back under the byte limit
// that send_ordered_event checks.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// A batch of output compressed and written, on a background thread.
struct SharerNetwork::Prepared {
  protocol::OrderedTerminalEventType type;
  // The event serialised ahead of time without its number, which is not known until
  // send_ordered_event runs.
  std::optional<std::string> tail;
};

// One connect's outcome, made on a background thread.
struct SharerNetwork::Attempt {
  // Empty when the connect failed, and then `failure` holds the error text.
  std::optional<ws::WebSocket> socket;
  protocol::UserId user;
  std::string failure;
};

// Does nothing until begin_session has created the heartbeat, so callers need not check for it
// themselves.
void SharerNetwork::with_heartbeat(Context& cx,
                                   const std::function<void(network::Heartbeat&, network::Heartbeat::Context&)>& f) {
  if (!heartbeat_) return;
  cx.app.update_model(*heartbeat_, [&](network::Heartbeat& h, network::Heartbeat::Context& hcx) { f(h, hcx); });
}

// Takes over the dependencies, sets up the heartbeat and the terminal's event stream, then starts
// the first connect. The stream is attached before there is a connection, so events can be
// numbered while the connect is still running; SessionInitialized later has them resent from 0.
void SharerNetwork::begin_session(Context& cx, SharerNetworkDeps& deps) {
  server_url_ = deps.server_url ? std::move(deps.server_url)
                                : std::function<std::optional<std::string>(const std::string&)>(
                                      [](const std::string& path) { return session_sharing_url(path); });
  access_token_ = std::move(deps.access_token);
  live_terminal_ = std::move(deps.live_terminal);
  initial_prompt_ = deps.active_prompt;
  window_size_ = deps.window_size;
  input_replica_id_ = std::move(deps.input_replica_id);
  telemetry_context_ = std::move(deps.telemetry_context);
  collaborative_input_ = deps.collaborative_input.value_or(
      kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput));
  timings_ = deps.timings;
  // The scrollback counts against the same byte budget as live output, so a large scrollback
  // leaves less room for the stream.
  bytes_sent_ = scrollback_size_;
  last_flush_ = kivoui::monotonic_now();
  sends_.set_state(ConnectionState::Connecting);

  auto heartbeat = cx.app.add_model<network::Heartbeat>([&](network::Heartbeat::Context&) {
    network::Heartbeat h;
    h.ping_interval = timings_.ping_interval;
    h.timeout = timings_.heartbeat_timeout;
    return h;
  });
  // The heartbeat asks for a ping or, with its other event, reports that the server has gone
  // quiet, which is handled as a dropped connection. It is only created here; start_session_stream
  // starts it for each connection.
  cx.subscribe<network::HeartbeatEvent>(heartbeat, [](SharerNetwork& n, const network::HeartbeatEvent& e, Context& mc) {
    if (e == network::HeartbeatEvent::SendPing) n.sends_.send_upstream_message(up::Ping{});
    else n.reconnect(mc);
  });
  heartbeat_ = heartbeat;

  if (deps.terminal_events) {
    cx.spawn_stream(
        std::move(*deps.terminal_events),
        [](SharerNetwork& n, model::OrderedTerminalEvent event, Context& mc) { n.on_terminal_event(event, mc); },
        [](SharerNetwork&, Context&) {});
  }

  auto url = server_url_(std::string(kCreatePath));
  // Without a URL nothing has been connected or queued, so the stage is set to Ended directly
  // rather than through close(). From then on on_terminal_event drops whatever the stream
  // delivers.
  if (!url) {
    logger()->error("Failed to create shared session: This channel does not support session-sharing.");
    stage_ = SharerStage::Ended;
    cx.emit(SharerNetworkEvent{sharer_event::FailedToInitializeSession{sharer_event::InitializeFailure::Other, {}}});
    return;
  }
  // Must exist before spawn_connect, which copies the pointer and compares it with this member
  // when the attempt returns.
  reconnect_cancel_ = std::make_shared<std::atomic<bool>>(false);
  spawn_connect(cx, std::move(*url), false);
}

// Connects on a background thread and handles the outcome back on the model. Used for the first
// connect and for each attempt of a reconnection; `reconnecting` decides which opening message is
// sent and whether a failure is retried.
void SharerNetwork::spawn_connect(Context& cx, std::string url, bool reconnecting) {
  if (reconnecting) logger()->info("Attempting to reconnect to session sharing server");
  // The attempt holds its own reference to the flag. When a newer reconnection installs another
  // flag, the old attempt still sees its own one set, and the pointer comparison in the callback
  // shows that it is out of date.
  auto cancel = reconnect_cancel_;
  ws::ConnectOptions options;
  options.timeout = timings_.connect_timeout;
  options.cancelled = cancel;
  const std::string anonymous_id = auth_state_ ? auth_state_->anonymous_id() : std::string();
  cx.spawn(
      [url = std::move(url), options, anonymous_id, token = access_token_, reconnecting] {
        auto attempt = std::make_shared<Attempt>();
        // Asks for the token inside the background task, so each attempt gets the one current at
        // that moment. The access token callback therefore has to work off the model's thread.
        const auto identify = [&] {
          attempt->user.anonymous_id = anonymous_id;
          if (token) attempt->user.firebase_id_token = token();
        };
        // A session is created as the user who asks; a resume first finds the server again.
        if (!reconnecting) identify();
        auto socket = ws::connect(url, options);
        if (!socket) {
          attempt->failure = socket.error().display();
          return attempt;
        }
        // Only a resume whose connect succeeded asks for a token, so retries against an
        // unreachable server do not request one each time.
        if (reconnecting) identify();
        attempt->socket.emplace(std::move(*socket));
        return attempt;
      },
      [cancel, reconnecting](SharerNetwork& n, std::shared_ptr<Attempt> attempt, Context& mc) {
        // A connect of a reconnection that was given up, or of a closed share: its socket closes here.
        if (cancel != n.reconnect_cancel_ || cancel->load() || n.stage_ == SharerStage::Ended) return;
        // An attempt without a socket always carries its failure text here, and on_connect_failed
        // decides between ending the share and retrying.
        if (!attempt->socket) return n.on_connect_failed(mc, attempt->failure, reconnecting);
        auto [sender, receiver] = std::move(*attempt->socket).split();
        n.on_connected(mc, std::move(sender), std::move(receiver), attempt->user, reconnecting);
      });
}

// Opens the conversation on a fresh socket: Initialize for a new session, Reconnect for a resumed
// one. The message is queued before the send loop is started at the end, so it waits in the
// channel until the loop takes over the receiving side.
void SharerNetwork::on_connected(Context& cx, ws::WebSocketSender sender, ws::WebSocketReceiver receiver,
                                 const protocol::UserId& user, bool reconnecting) {
  // Each connection gets its own bounded channel, so messages left in the channel of a dropped
  // connection are not written to the new socket.
  auto [tx, rx] = sync::bounded<std::string>(network::ws_proxy_capacity);
  sends_.replace_channel(std::move(tx));
  if (!reconnecting) {
    up::Initialize init;
    for (const auto& block : scrollback_.blocks) init.scrollback.blocks.push_back({block.raw});
    init.scrollback.is_alt_screen_active = scrollback_.is_alt_screen_active;
    // A prompt that changed while the connect was running wins over the one given at the start, so
    // the server does not begin with a stale prompt.
    init.active_prompt = sends_.last_active_prompt().value_or(initial_prompt_);
    init.window_size = window_size_;
    init.user_id = user;
    init.selection = selection_.value_or(protocol::selection::None{});
    init.init_block_id = init_block_id_;
    init.input_replica_id = input_replica_id_;
    init.telemetry_context = telemetry_context_;
    if (!sends_.queue_now(init)) {
      logger()->error("Failed to send initialize message for sharer");
      close(cx);
      cx.emit(SharerNetworkEvent{sharer_event::FailedToInitializeSession{sharer_event::InitializeFailure::Other, {}}});
      return;
    }
  } else {
    // The newest block of the live terminal is sent, or the block the share began with when there
    // is no live terminal or its list is empty.
    std::string latest_block_id = init_block_id_;
    if (live_terminal_) {
      // One lock covers both the count and the lookup, so the list cannot shrink between them.
      // With three blocks the index is 2; with none, the check keeps the unsigned subtraction from
      // wrapping.
      std::lock_guard lock(live_terminal_->lock());
      if (live_terminal_->block_count() > 0) latest_block_id = live_terminal_->block_id(live_terminal_->block_count() - 1);
    }
    up::Reconnect message{"", reconnect_token_.value_or(""), user, std::move(latest_block_id),
                          selection_.value_or(protocol::selection::None{})};
    if (!sends_.queue_now(message)) {
      logger()->error("Sharer failed to send reconnect message");
      // Counts as a failed attempt, so it uses the same retries as a connect that failed.
      return on_connect_failed(cx, "the reconnect message could not be queued", true);
    }
  }
  start_session_stream(cx, std::move(rx), std::move(sender), std::move(receiver));
}

// A failed first connect ends the share at once. A failed reconnection attempt schedules another
// until the policy has no retries left, and then ends the share too. Both endings close before
// emitting, so listeners find the stage already Ended.
void SharerNetwork::on_connect_failed(Context& cx, const std::string& failure, bool reconnecting) {
  if (!reconnecting) {
    logger()->error("Failed to create shared session: {}", failure);
    close(cx);
    cx.emit(SharerNetworkEvent{sharer_event::FailedToInitializeSession{sharer_event::InitializeFailure::Other, {}}});
    return;
  }
  if (retry_policy_.remaining_retries == 0) {
    logger()->warn("Failed to reconnect to shared session, and retries exhausted: {}", failure);
    close(cx);
    cx.emit(SharerNetworkEvent{sharer_event::FailedToReconnect{}});
    return;
  }
  logger()->warn("Failed to reconnect to shared session, will retry: {}", failure);
  // The wait uses the policy's current delay; the policy advances only when the timer fires. The
  // captured flag stops a timer that outlived its reconnection from starting another connect.
  retry_timer_ = network::run_after(cx, retry_policy_.delay(), [cancel = reconnect_cancel_](SharerNetwork& n, Context& mc) {
    if (cancel != n.reconnect_cancel_ || cancel->load()) return;
    n.retry_policy_.advance();
    n.spawn_connect(mc, n.reconnect_url_, true);
  });
}

void SharerNetwork::start_session_stream(Context& cx, sync::Receiver<std::string> ws_proxy, ws::WebSocketSender sender,
                                         ws::WebSocketReceiver receiver) {
  // Marks everything that comes from this connection. If this one gets 1, reconnect() raises the
  // counter to 2 and the next stream to 3, so late items or the end of connection 1 no longer
  // match and are ignored.
  const std::uint64_t generation = ++generation_;
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context& hcx) { h.start(hcx); });
  // Taken before the receiver is moved into the member, which is kept so that reconnect() can
  // abort it.
  auto stream = receiver.stream();
  receiver_.emplace(std::move(receiver));
  cx.spawn_stream(
      std::move(stream),
      [generation](SharerNetwork& n, ws::ReceivedItem item, Context& mc) {
        if (generation == n.generation_) n.on_websocket_item(std::move(item), mc);
      },
      [generation](SharerNetwork& n, Context& mc) {
        // The end of a connection that was replaced says nothing about the current one.
        if (generation == n.generation_) n.on_websocket_closed(mc);
      });
  network::spawn_send_loop(std::move(ws_proxy), std::move(sender), kSendTexts);
}

// The callback restarts the heartbeat's timeout, so traffic from the server counts as a sign of
// life and not just the answer to a ping. A message that cannot be decoded is logged and skipped,
// and the connection stays up.
void SharerNetwork::on_websocket_item(ws::ReceivedItem item, Context& cx) {
  const std::string* text = network::received_text(item, kReceiveTexts, [&] {
    with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context& hcx) { h.reset_timeout(hcx); });
  });
  if (!text) return;
  auto message = protocol::decode_sharer_downstream(*text);
  if (!message) return network::log_unexpected(kReceiveTexts);
  on_message(std::move(*message), cx);
}

// Moves the session through its stages and passes the rest on as events. Messages that end the
// share call close() before emitting, so a listener reacting to the event already finds the share
// over. A `return` in a branch leaves only the visitor.
void SharerNetwork::on_message(protocol::SharerDownstreamMessage message, Context& cx) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, down::SessionInitialized>) {
          // A second SessionInitialized would overwrite the id and token that reconnect() depends
          // on, so it is accepted only before the start.
          if (stage_ != SharerStage::BeforeStarted) {
            logger()->warn("Received unexpected SessionInitialized message when we weren't in BeforeStarted stage");
            return;
          }
          logger()->info("Successfully created shared session.");
          session_id_ = m.session_id;
          reconnect_token_ = m.reconnect_token;
          sharer_id_ = m.sharer_id;
          stage_ = SharerStage::Started;
          sends_.set_state(ConnectionState::Established);
          sends_.set_participant_id(m.sharer_id);
          // Numbering starts before the server has the session, so the resend covers the events
          // from the very first number. The prompt and selection follow, because they are stamped
          // with the next free number.
          sends_.resend_unacknowledged_events(0);
          resend_session_state();
          cx.emit(SharerNetworkEvent{sharer_event::SessionInitialized{m.sharer_id, platform::format_uuid(m.session_id)}});
        } else if constexpr (std::is_same_v<T, down::FailedToInitializeSession>) {
          logger()->warn("Failed to initialize session: {}", protocol::debug_text(m.reason));
          close(cx);
          cx.emit(SharerNetworkEvent{initialize_failure(m.reason)});
        } else if constexpr (std::is_same_v<T, down::SessionTerminated>) {
          logger()->info("Server terminated shared session due to reason={}", reason_name(m.reason));
          close(cx);
          cx.emit(SharerNetworkEvent{termination(m.reason)});
        } else if constexpr (std::is_same_v<T, down::SessionReconnected>) {
          // Only a pending reconnection may be completed; otherwise a stray message would cancel
          // and replace the flag and resend events for a session that is already running.
          if (stage_ != SharerStage::Reconnecting) {
            logger()->warn("Received unexpected SessionReconnected message when we weren't reconnecting");
            return;
          }
          logger()->info("Successfully reconnected to shared session server as sharer.");
          // The reconnection is over: no attempt or wait of it may act any more.
          if (reconnect_cancel_) reconnect_cancel_->store(true);
          reconnect_cancel_ = std::make_shared<std::atomic<bool>>(false);
          retry_timer_.cancel();
          stage_ = SharerStage::Started;
          sends_.set_state(ConnectionState::Established);
          // Resumes just after the last event the server has: 41 gives 42, and no number at all
          // gives 0. The maximum stays as it is, since adding 1 would wrap to 0 and resend
          // everything.
          const std::uint64_t from = m.last_received_event_no
                                         ? (*m.last_received_event_no == std::numeric_limits<std::uint64_t>::max()
                                                ? *m.last_received_event_no
                                                : *m.last_received_event_no + 1)
                                         : 0;
          sends_.resend_unacknowledged_events(from);
          resend_session_state();
          // Emitted before the participant list, so listeners know the session is back when the
          // list arrives.
          cx.emit(SharerNetworkEvent{sharer_event::SessionReconnected{}});
          cx.emit(SharerNetworkEvent{sharer_event::ParticipantListUpdated{
              std::make_shared<const protocol::ParticipantList>(std::move(m.participant_list))}});
        } else if constexpr (std::is_same_v<T, down::FailedToReconnect>) {
          logger()->warn("Failed to reconnect to shared session server as sharer due to {}", reason_name(m.reason));
          close(cx);
          // The server's reason is passed on as its number; running out of retries emits the same
          // event without one.
          cx.emit(SharerNetworkEvent{sharer_event::FailedToReconnect{static_cast<std::uint8_t>(m.reason)}});
        } else if constexpr (std::is_same_v<T, down::EventsProcessedAck>) {
          sends_.acknowledge(m.latest_processed_event_no);
        } else if constexpr (std::is_same_v<T, down::ParticipantListUpdated>) {
          cx.emit(SharerNetworkEvent{
              sharer_event::ParticipantListUpdated{std::make_shared<const protocol::ParticipantList>(std::move(m.list))}});
        } else if constexpr (std::is_same_v<T, down::ParticipantPresenceUpdated>) {
          cx.emit(SharerNetworkEvent{sharer_event::ParticipantPresenceUpdated{std::move(m.update)}});
        } else if constexpr (std::is_same_v<T, down::RoleRequested>) {
          cx.emit(SharerNetworkEvent{sharer_event::RoleRequested{m.participant_id, m.request_id, m.role}});
        } else if constexpr (std::is_same_v<T, down::RoleRequestCancelled>) {
          cx.emit(SharerNetworkEvent{sharer_event::RoleRequestCancelled{m.participant_id, m.request_id}});
        } else if constexpr (std::is_same_v<T, down::ParticipantRoleChanged>) {
          cx.emit(SharerNetworkEvent{sharer_event::ParticipantRoleChanged{m.participant_id, m.role}});
        } else if constexpr (std::is_same_v<T, down::InputUpdated>) {
          // With collaborative input off, edits from viewers are dropped before they are decoded.
          if (!collaborative_input_) return;
          // All of a batch or none of it.
          auto operations = editor::buffer::decode_operations(m.update.ops);
          if (!operations) {
            logger()->warn("Failed to deserialize CRDT operations from server: {}", operations.error());
            return;
          }
          cx.emit(SharerNetworkEvent{sharer_event::InputUpdated{m.update.id.buffer_id, std::move(*operations)}});
        } else if constexpr (std::is_same_v<T, down::CommandExecutionRequested>) {
          if (!collaborative_input_) return;
          cx.emit(SharerNetworkEvent{
              sharer_event::CommandExecutionRequested{m.id, m.participant_id, m.buffer_id, m.command}});
        } else if constexpr (std::is_same_v<T, down::WriteToPtyRequested>) {
          // Raw bytes reach the shell as typed: no more than an edit or a command may.
          if (!collaborative_input_) return;
          cx.emit(SharerNetworkEvent{sharer_event::WriteToPtyRequested{m.id, m.bytes}});
        } else if constexpr (std::is_same_v<T, down::LinkAccessLevelUpdated> || std::is_same_v<T, down::AddGuestsAnswered> ||
                             std::is_same_v<T, down::RemoveGuestAnswered> ||
                             std::is_same_v<T, down::UpdatePendingUserRoleAnswered> ||
                             std::is_same_v<T, down::TeamAccessLevelUpdated>) {
          cx.emit(SharerNetworkEvent{sharer_event::AccessResponse{std::move(m.response)}});
        }
        // InputUpdateRejectedAck and Pong: the heartbeat has already heard them.
      },
      message);
}

// Reached only for the current connection, as start_session_stream filters out replaced ones. What
// the end means depends on the stage: a running session reconnects, one that never started has
// failed, and an ended one expected it.
void SharerNetwork::on_websocket_closed(Context& cx) {
  logger()->info("Session sharing server closed websocket to sharer");
  sends_.close_channel();
  receiver_.reset();
  switch (stage_) {
    case SharerStage::Started: reconnect(cx); break;
    case SharerStage::BeforeStarted:
      close(cx);
      cx.emit(SharerNetworkEvent{sharer_event::FailedToInitializeSession{sharer_event::InitializeFailure::Other,
                                                                         "Websocket closed before starting session"}});
      break;
    case SharerStage::Reconnecting:
      // The connection a reconnection made ended before the server resumed the session: that
      // attempt failed, and the reconnection goes on with its retries.
      on_connect_failed(cx, "Websocket closed before the session resumed", true);
      break;
    case SharerStage::Ended: break;
  }
}

void SharerNetwork::reconnect(Context& cx) {
  // A heartbeat timeout and the socket's end can both report the same lost connection. The first
  // call starts the reconnection, and this check makes the second do nothing.
  if (stage_ == SharerStage::Reconnecting || stage_ == SharerStage::Ended) return;
  if (!session_id_ || !reconnect_token_) {
    logger()->error("Cannot reconnect to session as sharer without session_id, and reconnect_token");
    return;
  }
  auto url = server_url_ ? server_url_(resume_path(platform::format_uuid(*session_id_))) : std::nullopt;
  if (!url) {
    logger()->error("This channel does not support session-sharing.");
    return;
  }
  // The old connection is given up now: its end, whenever it comes, no longer counts.
  ++generation_;
  sends_.close_channel();
  // Aborted rather than just dropped, since the old stream may still be waiting on a socket that
  // has gone quiet.
  if (receiver_) receiver_->abort();
  receiver_.reset();
  // Stopped so that no timeout fires while there is no connection; start_session_stream starts it
  // again.
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
  // Sets the old flag before replacing it, so an attempt or timer that still holds it gives up,
  // while the new attempt starts with a clear one.
  if (reconnect_cancel_) reconnect_cancel_->store(true);
  reconnect_cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Each reconnection starts with the full set of retries, whatever an earlier one used up.
  retry_policy_ = timings_.retry_policy;
  // Kept because the retry timer in on_connect_failed connects to the same URL again.
  reconnect_url_ = std::move(*url);
  spawn_connect(cx, reconnect_url_, true);
  cx.emit(SharerNetworkEvent{sharer_event::Reconnecting{}});
  stage_ = SharerStage::Reconnecting;
  sends_.set_state(ConnectionState::Reconnecting);
}

// Ends the share for good without emitting anything; callers emit the event that says why. A
// message that should still go out, such as EndSession, must be queued before this call because
// the channel is closed here.
void SharerNetwork::close(Context& cx) {
  // Every attempt and wait of a reconnection stops, not just the first.
  if (reconnect_cancel_) reconnect_cancel_->store(true);
  retry_timer_.cancel();
  // Output still gathering in the batch is given up along with its timer.
  batch_timer_.cancel();
  // The writer still sends what was queued (an EndSession among it), then closes the socket.
  sends_.close_channel();
  sends_.set_state(ConnectionState::Closed);
  // The generation is left unchanged, so the socket's end still reaches on_websocket_closed, which
  // ignores it in this stage.
  stage_ = SharerStage::Ended;
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
}

// Brings the server up to date after a start or a resume. The event counter is set first and the
// selection is stamped with the next free number without using it up, so both belong after the
// events just resent.
void SharerNetwork::resend_session_state() {
  sends_.set_last_event_no(next_event_no_);
  sends_.send_active_prompt_update(sends_.last_active_prompt().value_or(initial_prompt_));
  if (selection_) sends_.send_upstream_message(up::UpdateSelection{{*selection_, next_event_no_}});
}

// No snapshot means a PS1 prompt. A snapshot that cannot be serialised is logged and leaves the
// last sent prompt in force.
void SharerNetwork::update_active_prompt(const std::optional<model::block::PromptSnapshot>& snapshot) {
  protocol::ActivePrompt prompt = protocol::active_prompt::PS1{};
  if (snapshot) {
    auto text = model::block::prompt_snapshot_text(*snapshot);
    if (!text) {
      logger()->error("Failed to serialize prompt snapshot to send active prompt update to shared session server");
      return;
    }
    prompt = protocol::active_prompt::KivoPrompt{std::move(*text)};
  }
  // Compared with the same fallback that Initialize uses, so a first update equal to the initial
  // prompt is not sent either.
  if (prompt == sends_.last_active_prompt().value_or(initial_prompt_)) return;
  sends_.send_active_prompt_update(prompt);
}

void SharerNetwork::send_selection_update(protocol::Selection selection) {
  // An unchanged selection is not sent again.
  if (selection_ && *selection_ == selection) return;
  // Remembered even when there is no session yet, since Initialize, Reconnect and the resend after
  // them all read it.
  selection_ = selection;
  // Placed in the stream as a prompt change is: before the event that takes the next number.
  sends_.send_upstream_message(up::UpdateSelection{{std::move(selection), next_event_no_}});
}

// Gathers output into batches and sends other events in their place between them. Output goes out
// when the batch is full, when its timer fires or when another kind of event arrives.
void SharerNetwork::on_terminal_event(const model::OrderedTerminalEvent& event, Context& cx) {
  // Once over, nothing is numbered or sent any more.
  if (stage_ == SharerStage::Ended) return;
  if (live_terminal_) {
    // The lock is held for this question alone and is released before any batching or sending.
    std::lock_guard lock(live_terminal_->lock());
    if (!live_terminal_->shares_output()) return;
  }
  if (const auto* output = std::get_if<model::ordered_event::PtyBytesRead>(&event)) {
    if (!output->bytes || output->bytes->empty()) return;
    // Only the chunk that starts a batch arms the timer; later chunks join the batch and leave
    // with it.
    const bool idle = batch_.empty();
    if (idle && batch_.capacity() == 0) batch_ = *output->bytes;
    else batch_ += *output->bytes;
    if (batch_.size() >= max_output_batch_bytes) return flush_pty_output(cx);
    if (idle) {
      // At most one output event per batch period: output soon after a flush waits for the rest
      // of the period, output after a quiet spell goes at once.
      const auto due = last_flush_ + timings_.batch_delay;
      // With a period of 50 ms and a flush at 100, output at 120 waits 30 ms, while output at 400
      // is past its due time and gets a zero delay.
      const auto now = kivoui::monotonic_now();
      batch_timer_ = network::run_after(cx, due > now ? due - now : kivoui::Duration::zero(),
                                        [](SharerNetwork& n, Context& mc) { n.flush_pty_output(mc); });
    }
    return;
  }
  // Output before a command or resize event goes first, so viewers see them in the terminal's order.
  flush_pty_output(cx);
  auto type = wire_event_type(event, sharer_id_.value_or(""));
  // Nothing is being compressed, so the event can go at once. Otherwise it joins the queue as a
  // ready slot behind the output flushed above and waits until those slots are sent.
  if (pipeline_.empty()) return send_ordered_event(std::move(type), std::nullopt, cx);
  pipeline_.push_back({next_seq_++, true, std::move(type), std::nullopt});
  drain_pipeline(cx);
}

// Compression jobs may finish in any order, so each result is put into the slot reserved for its
// sequence number. That number orders the queue only; the event number the server sees is given on
// sending.
void SharerNetwork::on_prepared(std::uint64_t seq, std::shared_ptr<Prepared> prepared, Context& cx) {
  for (auto& slot : pipeline_) {
    if (slot.seq != seq) continue;
    slot.ready = true;
    slot.type = std::move(prepared->type);
    slot.tail = std::move(prepared->tail);
    break;
  }
  drain_pipeline(cx);
}

void SharerNetwork::drain_pipeline(Context& cx) {
  // Stops at the first slot that is not ready. If slot 5 finishes before slot 4, nothing is sent;
  // when 4 arrives, both go out in order.
  while (!pipeline_.empty() && pipeline_.front().ready) {
    auto slot = std::move(pipeline_.front());
    pipeline_.pop_front();
    send_ordered_event(std::move(slot.type), std::move(slot.tail), cx);
  }
}

void SharerNetwork::flush_pty_output(Context& cx) {
  if (batch_.empty()) return;
  last_flush_ = kivoui::monotonic_now();
  batch_timer_.cancel();
  // Viewers get no secret the grid hides from onlookers.
  if (safe_mode_settings::SafeModeMirror::instance().safe_mode_enabled()) {
    // Runs on the whole batch before it is cut and compressed, so a secret lying across a cut is
    // still seen in one piece.
    redactor_.redact(batch_, *model::secrets::default_matcher());
  }
  auto batch = std::make_shared<const std::string>(std::move(batch_));
  // A moved-from string has an unspecified value, and the emptiness of the batch decides whether
  // the next output arms a timer.
  batch_.clear();
  // The last chunk is appended whole, so a batch can exceed the maximum. One of two and a half
  // times that size becomes three slots, the last half full.
  for (std::size_t at = 0; at < batch->size(); at += max_output_batch_bytes) {
    const std::uint64_t seq = next_seq_++;
    // The slot is reserved before the job starts, which fixes its place in the order and makes
    // sure the result finds it.
    pipeline_.push_back({seq, false, {}, std::nullopt});
    cx.spawn(
        [batch, at] {
          auto prepared = std::make_shared<Prepared>();
          prepared->type = protocol::event_type::PtyBytesRead{
              platform::compress_pty_bytes(std::string_view(*batch).substr(at, max_output_batch_bytes))};
          prepared->tail = prepare_ordered_event_tail(prepared->type);
          return prepared;
        },
        [seq](SharerNetwork& n, std::shared_ptr<Prepared> prepared, Context& mc) {
          n.on_prepared(seq, std::move(prepared), mc);
        });
  }
}

// The one place where events get their number and where the byte budget is checked.
void SharerNetwork::send_ordered_event(protocol::OrderedTerminalEventType event, std::optional<std::string> tail,
                                       Context& cx) {
  // A batch that finished compressing after the end is not sent.
  if (stage_ == SharerStage::Ended) return;
  if (const auto* output = std::get_if<protocol::event_type::PtyBytesRead>(&event)) {
    // Output counts at its compressed size. Other event types add nothing to the total.
    bytes_sent_ = saturating_add(bytes_sent_, output->bytes.size());
  }
  // Reaching the limit exactly is allowed: with a limit of 1000 and 990 sent, 10 more bytes pass
  // and 11 end the share. The event that goes over is not sent and takes no number.
  if (bytes_sent_ > scrollback_limit_) {
    logger()->info("Stopping shared session because max bytes exceeded.");
    sends_.send_upstream_message(up::EndSession{protocol::EndSessionReason::ExceededSizeLimit});
    close(cx);
    // The socket closes behind the EndSession, so the server's own notice may never arrive: the
    // sharer learns here that the share is over.
    if (!budget_reported_) {
      budget_reported_ = true;
      cx.emit(SharerNetworkEvent{sharer_event::SessionTerminated{sharer_event::TerminationReason::ExceededSizeLimit, {}}});
    }
    return;
  }
  // Numbered at the moment of sending, so the numbers follow the send order without gaps,
  // whichever job finished first.
  const std::uint64_t number = next_event_no_++;
  if (tail) sends_.send_prepared_event(number, std::move(event), *tail);
  else sends_.send_upstream_message(up::OrderedTerminalEventMessage{{number, std::move(event)}});
}

}  // namespace kivo::terminal::shared_session::sharer
