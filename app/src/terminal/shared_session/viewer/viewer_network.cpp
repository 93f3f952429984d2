/*
 * Runs one viewer's connection to a shared session as a state machine on the model's context.
 * Connecting happens in a background task whose result returns to the model; an initialize message
 * is then queued, and the socket is split between a send loop and an incoming stream. Server
 * messages either become events for the pane or move the state, and numbered terminal events go to
 * the event loop. Outgoing requests pass through one bounded channel, or wait in a queue until the
 * state is Joined. A cancel flag and a generation counter, both replaced on reconnect, keep late
 * results of an abandoned connection from touching the current one.
 */
#include "terminal/shared_session/viewer/viewer_network.h"

#include <algorithm>
#include <random>

#include "editor/view/model/buffer/wire.h"

#include "features/feature_flag.h"
#include "interned_text/interned_text.h"
#include "log.h"
#include "terminal/shared_session/network/model_timer.h"
#include "terminal/shared_session/network/received_text.h"
#include "terminal/shared_session/network/send_loop.h"
#include "terminal/shared_session/platform/uuid.h"
#include "terminal/shared_session/server_urls.h"
#include "terminal/shared_session/viewer/session.h"

namespace kivo::terminal::shared_session::viewer {

namespace {

namespace ws = kivo::websocket;
namespace down = protocol::viewer_downstream;
namespace up = protocol::viewer_upstream;

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::network";
auto logger() { return kivo::log::get(log_target); }

const network::SendLoopTexts kSendTexts{
    log_target,
    "Closing websocket to session sharing server as viewer",
    "Failed to close session sharing websocket due to ",
    "Failed to send message over shared session websocket: ",
    "",
};

const network::ReceiveTexts kReceiveTexts{
    log_target,
    "Got error from shared session viewer websocket: ",
    "Got unexpected message from shared session viewer websocket",
};

// Requests made before the join (or during a rejoin) wait for it, up to this many.
constexpr std::size_t kMaxKeptMessages = 1024;

}  // namespace

// Result of one background connection attempt. Either the socket is set, or it is empty and
// failure says why. The user travels along because the initialize message must carry the identity
// fetched for this attempt.
struct ViewerNetwork::Attempt {
  std::optional<ws::WebSocket> socket;
  protocol::UserId user;
  std::string failure;
};

kivoui::core::ModelHandle<ViewerNetwork> ViewerNetwork::create(kivoui::core::AppContext& app, ViewerNetworkDeps deps) {
  return app.add_model<ViewerNetwork>([&](Context& cx) {
    ViewerNetwork network;
    network.deps_ = std::move(deps);
    // A caller may supply its own URL lookup; without one the lookup is filled in here, because
    // spawn_join calls it unconditionally.
    if (!network.deps_.server_url) {
      network.deps_.server_url = [](const std::string& path) { return session_sharing_url(path); };
    }
    // An explicit setting in the deps wins over the feature flag. The choice is made once, so it
    // stays the same for the life of the model.
    network.collaborative_input_ = network.deps_.collaborative_input.value_or(
        kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput));
    auto heartbeat = cx.app.add_model<network::Heartbeat>([&](network::Heartbeat::Context&) {
      network::Heartbeat h;
      h.ping_interval = network.deps_.timings.ping_interval;
      h.timeout = network.deps_.timings.heartbeat_timeout;
      return h;
    });
    // Pings go through send_upstream, which discards them unless the state is Joined, so a ping
    // never waits for a later connection. The other heartbeat event means the timeout passed, and
    // the connection is given up for a new one.
    cx.subscribe<network::HeartbeatEvent>(heartbeat, [](ViewerNetwork& n, const network::HeartbeatEvent& e, Context& mc) {
      if (e == network::HeartbeatEvent::SendPing) n.send_upstream(up::Ping{});
      else n.reconnect(mc);
    });
    network.heartbeat_ = heartbeat;
    // The flag must exist before spawn_join below, which copies the pointer into the first
    // attempt.
    network.attempt_cancel_ = std::make_shared<std::atomic<bool>>(false);
    {
      // A fresh version-4 id for the input buffer until the first edit names one.
      std::random_device random;
      platform::Uuid id{};
      for (auto& byte : id) byte = static_cast<std::uint8_t>(random());
      // The high four bits become the version and the low four stay random: 0xA7 turns into 0x47.
      id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x40);
      // The top two bits become the variant, binary 10, and the low six stay random: 0xC5 turns
      // into 0x85.
      id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
      network.last_input_buffer_id_ = platform::format_uuid(id);
    }
    // The first batch of typed bytes is timed from here, as if a flush had just happened.
    network.last_write_flush_ = kivoui::monotonic_now();
    network.spawn_join(cx, false);
    return network;
  });
}

// Updates the heartbeat through its own model context, which its timers need. Does nothing when no
// heartbeat has been made.
void ViewerNetwork::with_heartbeat(Context& cx,
                                   const std::function<void(network::Heartbeat&, network::Heartbeat::Context&)>& f) {
  if (!heartbeat_) return;
  cx.app.update_model(*heartbeat_, [&](network::Heartbeat& h, network::Heartbeat::Context& hcx) { f(h, hcx); });
}

// The background part works on copies of the dependencies and never touches the model; only the
// completion callback does. Both the first join and each rejoin pass through here, and the flag
// tells on_join_done which rules apply to a failure.
void ViewerNetwork::spawn_join(Context& cx, bool reconnecting) {
  if (reconnecting) logger()->info("Attempting to reconnect to session sharing server as viewer");
  auto url = deps_.server_url(join_path(deps_.session_id));
  // With the default budget of 100,000,000 the message limit below is 401,048,576 bytes. Small
  // budgets are raised to 64 MiB and very large ones are cut to 2 GiB.
  ws::ConnectOptions options;
  options.timeout = deps_.timings.connect_timeout;
  options.cancelled = attempt_cancel_;
  // A join carries the whole shared scrollback as text; allow a few times the budget.
  options.max_message_bytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      deps_.session_budget * 4 + (1u << 20), 64u << 20, std::uint64_t{2} << 30));
  // Held by pointer so that the callback can compare identity as well as read the value.
  auto cancel = attempt_cancel_;
  cx.spawn(
      [url, options, anonymous_id = deps_.anonymous_id, token = deps_.access_token] {
        auto attempt = std::make_shared<Attempt>();
        if (!url) {
          attempt->failure = "This channel does not support session-sharing.";
          return attempt;
        }
        attempt->user.anonymous_id = anonymous_id;
        // The token is fetched anew for each attempt, so a rejoin does not reuse the one from an
        // earlier connection.
        if (token) attempt->user.firebase_id_token = token();
        auto socket = ws::connect(*url, options);
        if (!socket) attempt->failure = socket.error().display();
        else attempt->socket.emplace(std::move(*socket));
        return attempt;
      },
      [cancel, reconnecting](ViewerNetwork& n, std::shared_ptr<Attempt> attempt, Context& mc) {
        // A different pointer means that a reconnect has replaced this attempt; a set flag or the
        // Ended state means the viewer is finished. In each case the result, and any socket in it,
        // is discarded.
        if (cancel != n.attempt_cancel_ || cancel->load() || n.state_ == ViewerNetworkState::Ended) return;
        n.on_join_done(mc, std::move(attempt), reconnecting);
      });
}

// A failed first join is reported at once and not retried; a failed rejoin follows the retry
// policy instead. On success the initialize message is queued before the send loop starts, so it
// is the first thing the server receives.
void ViewerNetwork::on_join_done(Context& cx, std::shared_ptr<Attempt> attempt, bool reconnecting) {
  if (!attempt->socket) {
    if (!reconnecting) {
      logger()->error("Failed to join shared session: {}", attempt->failure);
      cx.emit(ViewerNetworkEvent{ne::FailedToJoin{JoinFailureKind::ConnectionFailed}});
      return;
    }
    return retry_or_give_up(cx, attempt->failure);
  }
  if (reconnecting) logger()->info("Successfully reconnected to server as viewer");
  up::Initialize init;
  init.viewer_id = viewer_id_;
  init.user_id = attempt->user;
  init.telemetry_context = deps_.telemetry_context;
  if (reconnecting) {
    const auto next = event_loop_ ? event_loop_->next_event_no() : std::nullopt;
    // The server wants the last event received, while the loop knows the next one expected: 42
    // gives 41. With 0 or no number nothing has been received and the field stays unset, which
    // also avoids wrapping below zero.
    if (next && *next > 0) init.last_received_event_no = *next - 1;
    if (deps_.latest_block_id) init.latest_block_id = deps_.latest_block_id();
  }
  // Each connection gets its own channel, so nothing left in the old one can go out ahead of the
  // new initialize message.
  auto [tx, rx] = sync::bounded<std::string>(network::ws_proxy_capacity);
  if (ws_proxy_) ws_proxy_->close();
  ws_proxy_.emplace(std::move(tx));
  // Queued directly, because send_upstream would hold the message back until the state is Joined,
  // and the server's answer to this very message is what sets that state.
  if (!queue(init)) {
    logger()->error(reconnecting ? "Failed to send initialize message for viewer when reconnecting"
                                 : "Failed to send initialize message for viewer");
    return;
  }
  auto [sender, receiver] = std::move(*attempt->socket).split();
  start_connection(cx, std::move(rx), std::move(sender), std::move(receiver));
}

void ViewerNetwork::retry_or_give_up(Context& cx, const std::string& failure) {
  // Reached both when connecting fails and when a rejoin's socket closes before the server accepts
  // it, so both kinds of failure use up the same retries.
  if (retry_policy_.remaining_retries == 0) {
    logger()->warn("Failed to reconnect to shared session as viewer, and retries exhausted: {}", failure);
    // The state is Ended before the event goes out, so a handler that sends something in response
    // has no effect.
    end(cx);
    cx.emit(ViewerNetworkEvent{ne::FailedToRejoin{}});
    return;
  }
  logger()->warn("Failed to reconnect to shared session as viewer, will retry: {}", failure);
  // The wait carries the flag current now. A reconnect or an end during the delay makes the check
  // fail, and the policy is then neither advanced nor used.
  retry_timer_ = network::run_after(cx, retry_policy_.delay(), [cancel = attempt_cancel_](ViewerNetwork& n, Context& mc) {
    if (cancel != n.attempt_cancel_ || cancel->load()) return;
    n.retry_policy_.advance();
    n.spawn_join(mc, true);
  });
}

void ViewerNetwork::start_connection(Context& cx, sync::Receiver<std::string> ws_proxy, ws::WebSocketSender sender,
                                     ws::WebSocketReceiver receiver) {
  // Both stream callbacks keep this number and act only while it is current. If this connection is
  // 1, a reconnect raises the counter to 2 and the next connection takes 3, so late items of
  // connection 1 are ignored.
  const std::uint64_t generation = ++generation_;
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context& hcx) { h.start(hcx); });
  // The stream is taken before the receiver is moved away. The receiver itself is kept so that
  // reconnect can abort the reading.
  auto stream = receiver.stream();
  receiver_.emplace(std::move(receiver));
  cx.spawn_stream(
      std::move(stream),
      [generation](ViewerNetwork& n, ws::ReceivedItem item, Context& mc) {
        if (generation == n.generation_) n.on_item(std::move(item), mc);
      },
      [generation](ViewerNetwork& n, Context& mc) {
        // A replaced connection's end never touches the current one.
        if (generation == n.generation_) n.on_stream_end(mc);
      });
  network::spawn_send_loop(std::move(ws_proxy), std::move(sender), kSendTexts);
}

// Encodes the message and tries to hand it to the send loop without waiting. Returns false when
// there is no channel, or when it is full or closed; the caller still holds the message and
// decides what happens to it.
bool ViewerNetwork::queue(const protocol::ViewerUpstreamMessage& message) {
  if (!ws_proxy_) return false;
  auto sent = ws_proxy_->try_send(protocol::encode(message));
  if (!sent) {
    logger()->warn("Failed to send message over ws_proxy channel in session viewer: {}",
                   sent.error().kind == sync::SendError<std::string>::Kind::Full ? "Full" : "Disconnected");
    return false;
  }
  return true;
}

void ViewerNetwork::send_upstream(const protocol::ViewerUpstreamMessage& message) {
  if (state_ == ViewerNetworkState::Joined) {
    (void)queue(message);
    return;
  }
  if (state_ == ViewerNetworkState::Ended) return;
  // Pings belong to a connection, and the rejoin sends the latest selection itself; anything else
  // the user asked for waits for the (re)join.
  if (std::holds_alternative<up::Ping>(message) || std::holds_alternative<up::UpdateSelection>(message)) return;
  // At the limit the oldest message that is not an edit makes room. If all 1024 are edits nothing
  // is removed, and the queue grows past the limit.
  if (kept_.size() >= kMaxKeptMessages) {
    // Edits of the shared input are never dropped: the replicas would part.
    const auto oldest = std::find_if(kept_.begin(), kept_.end(), [](const protocol::ViewerUpstreamMessage& kept) {
      return !std::holds_alternative<up::UpdateInput>(kept);
    });
    if (oldest != kept_.end()) {
      kept_.erase(oldest);
      logger()->warn("Dropped the oldest request kept while joining the shared session");
    }
  }
  kept_.push_back(message);
}

// A message is removed only after the channel has taken it. The first failure stops the loop, and
// the rest stay in order for the next join or rejoin.
void ViewerNetwork::flush_kept() {
  while (!kept_.empty() && queue(kept_.front())) kept_.pop_front();
}

void ViewerNetwork::on_item(ws::ReceivedItem item, Context& cx) {
  const std::string* text = network::received_text(item, kReceiveTexts, [&] {
    with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context& hcx) { h.reset_timeout(hcx); });
  });
  // Nothing to decode: received_text gave no text for this item.
  if (!text) return;
  auto message = protocol::decode_viewer_downstream(*text);
  // Text that cannot be decoded is logged and skipped; the connection stays up.
  if (!message) return network::log_unexpected(kReceiveTexts);
  on_message(std::move(*message), cx);
}

// Messages that only need passing on are turned into events first. What is left changes this
// model's own state, and a type without a branch below is ignored.
void ViewerNetwork::on_message(protocol::ViewerDownstreamMessage message, Context& cx) {
  // With collaborative input off, remote edits stop here and no event tells the pane of them.
  if (std::holds_alternative<down::InputUpdated>(message) && !collaborative_input_) return;
  if (auto event = forwarded_event(message)) {
    cx.emit(std::move(*event));
    return;
  }
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, down::JoinedSuccessfully>) {
          // A repeated join would restore the snapshot again and replace the event loop, losing
          // its place in the event order.
          if (state_ == ViewerNetworkState::Joined) {
            logger()->warn("Received unexpected JoinedSuccessfully message when we've already joined");
            return;
          }
          logger()->info("Successfully joined shared session.");
          // The id and the state must be set before the sends below: numbering an edit reads the
          // id, and send_upstream passes messages on only when Joined.
          viewer_id_ = m.viewer_id;
          state_ = ViewerNetworkState::Joined;
          resyncing_ = false;
          if (deps_.model) {
            // The snapshot is restored before the loop is built on its latest event number, so
            // that later events apply on top of the restored content.
            unreadable_blocks_ += restore_snapshot(*deps_.model, m.scrollback, deps_.restore_blocks);
            event_loop_.emplace(*deps_.model, deps_.size, m.latest_event_no, deps_.limits);
          }
          // Bytes typed before the id was known go now.
          if (!write_batch_.empty() && !write_timer_pending_) flush_writes(cx);
          // The list is emptied before sending, so each waiting edit is numbered and sent once.
          // These edits go ahead of the requests flushed from the queue further down.
          for (auto& [buffer_id, operations] : std::exchange(unsent_edits_, {})) {
            send_numbered_edit(buffer_id, std::move(operations));
          }
          cx.emit(ViewerNetworkEvent{ne::JoinedSuccessfully{
              m.viewer_id, m.active_prompt, std::make_shared<const protocol::ParticipantList>(m.participant_list),
              std::make_shared<const std::string>(m.input_replica_id),
              kivo_core::interned_text::intern(m.viewer_firebase_uid)}});
          flush_kept();
        } else if constexpr (std::is_same_v<T, down::RejoinedSuccessfully>) {
          if (state_ == ViewerNetworkState::Joined) {
            logger()->warn("Received unexpected RejoinedSuccessfully message when we've already joined");
            return;
          }
          logger()->info("Successfully reconnected to shared session as viewer.");
          state_ = ViewerNetworkState::Joined;
          // After an ordinary drop the loop carries on as it is. Only after an unfilled gap is it
          // reset, to the same kind of number the initialize message carries: next event 42 resets
          // it to 41.
          if (resyncing_ && event_loop_) {
            // Joined again after a gap that did not fill: the server resends from the last event applied.
            const auto next = event_loop_->next_event_no();
            event_loop_->reset(next && *next > 0 ? std::optional<std::uint64_t>(*next - 1) : std::nullopt);
          }
          resyncing_ = false;
          flush_kept();
          // Selections made while reconnecting were not queued, so the latest one is sent again
          // here. This has to follow the change to Joined, or it would be discarded too.
          resend_last_selection(cx);
          cx.emit(ViewerNetworkEvent{ne::Rejoined{}});
          cx.emit(ViewerNetworkEvent{
              ne::ParticipantListUpdated{std::make_shared<const protocol::ParticipantList>(m.participant_list)}});
        } else if constexpr (std::is_same_v<T, down::FailedToJoin>) {
          logger()->warn("Failed to join shared session: {}", static_cast<int>(m.reason));
          // A refusal during a rejoin is final, unlike a lost connection, and ends the viewer
          // without using the remaining retries.
          if (state_ == ViewerNetworkState::Reconnecting) {
            end(cx);
            cx.emit(ViewerNetworkEvent{ne::FailedToRejoin{}});
          } else {
            // The server may close the socket right after refusing; this keeps on_stream_end from
            // reporting the same failure a second time.
            join_failure_reported_ = true;
            with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
            cx.emit(ViewerNetworkEvent{ne::FailedToJoin{join_failure_kind(m.reason)}});
          }
        } else if constexpr (std::is_same_v<T, down::SessionEnded>) {
          // Ending first stops the timers and pending attempts, so the socket's closing afterwards
          // starts no rejoin.
          end(cx);
          if (event_loop_) event_loop_->detach();
          cx.emit(ViewerNetworkEvent{ne::SessionEnded{m.reason}});
        } else if constexpr (std::is_same_v<T, down::ViewerRemoved>) {
          end(cx);
          if (event_loop_) event_loop_->detach();
          cx.emit(ViewerNetworkEvent{ne::ViewerRemoved{}});
        } else if constexpr (std::is_same_v<T, down::OrderedTerminalEventMessage>) {
          // The loop is created by the join message, so an event that comes before it has nowhere
          // to go and is dropped.
          if (!event_loop_) {
            logger()->error(
                "Received OrderedTerminalEvent before event_loop was initialized. This can mean events were dropped.");
            return;
          }
          const auto outcome = event_loop_->receive(std::move(m.event), ViewerEventLoop::Clock::now());
          // Both outcomes mean that events are held up behind a missing one, which may call for a
          // rejoin now or a check later.
          if (outcome == EventOutcome::Waiting || outcome == EventOutcome::Overflow) check_resync(cx);
        }
      },
      message);
}

// Runs after an event had to wait and again from its own timer, so a gap is noticed even if no
// further event arrives.
void ViewerNetwork::check_resync(Context& cx) {
  if (!event_loop_ || state_ != ViewerNetworkState::Joined) return;
  if (event_loop_->needs_resync(ViewerEventLoop::Clock::now())) {
    // A gap that does not fill: rather than freeze, join again from the last event applied.
    logger()->warn("Shared-session events did not arrive in order in time; joining again");
    // Set before reconnecting so that the rejoin answer knows to reset the loop.
    resyncing_ = true;
    reconnect(cx);
    return;
  }
  if (event_loop_->waiting_events() == 0) return;
  // The extra 10 ms puts the check just past the deadline: a deadline of 2000 ms is checked after
  // 2010 ms, when the gap has surely expired.
  resync_timer_ = network::run_after(cx, deps_.limits.gap_deadline + std::chrono::milliseconds(10),
                                     [](ViewerNetwork& n, Context& mc) { n.check_resync(mc); });
}

void ViewerNetwork::on_stream_end(Context& cx) {
  logger()->info("Websocket to session sharing server ended");
  // Closed first, so that queue fails from now on instead of filling a channel whose connection is
  // gone.
  if (ws_proxy_) ws_proxy_->close();
  receiver_.reset();
  switch (state_) {
    case ViewerNetworkState::Joined: reconnect(cx); break;
    case ViewerNetworkState::Reconnecting:
      // The rejoin's own connection ended before the server took it: that attempt failed.
      retry_or_give_up(cx, "Websocket closed before the session was rejoined");
      break;
    case ViewerNetworkState::Connecting:
      // The first join's connection ended before the server answered it.
      // (Once: a server that refused the join and then closed has already said why.)
      if (!viewer_id_ && !join_failure_reported_) {
        with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
        cx.emit(ViewerNetworkEvent{ne::FailedToJoin{JoinFailureKind::ConnectionFailed}});
      }
      break;
    case ViewerNetworkState::Ended: break;
  }
}

void ViewerNetwork::reconnect(Context& cx) {
  // A heartbeat timeout and the end of the stream can both report the same drop; whichever comes
  // second finds the state already changed and does nothing.
  if (state_ == ViewerNetworkState::Reconnecting || state_ == ViewerNetworkState::Ended) return;
  // The event loop appears with the first successful join. Without it there is no event position
  // to continue from.
  if (!event_loop_) {
    logger()->error("Cannot reconnect to server as viewer when event loop does not exist");
    return;
  }
  // The connection given up on goes now; its end, when it comes, no longer counts.
  ++generation_;
  if (ws_proxy_) ws_proxy_->close();
  if (receiver_) receiver_->abort();
  receiver_.reset();
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
  // The old flag stops an attempt or retry wait still holding it. A new flag is needed because a
  // set one is never cleared, and reusing it would cancel the new attempt as well.
  attempt_cancel_->store(true);
  attempt_cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Each drop starts with the full number of retries, whatever an earlier one used.
  retry_policy_ = deps_.timings.retry_policy;
  spawn_join(cx, true);
  cx.emit(ViewerNetworkEvent{ne::Reconnecting{}});
  state_ = ViewerNetworkState::Reconnecting;
}

// The token is fetched in the background, and only then is the message sent and the connection
// replaced. During a rejoin the message waits in the queue, and the reconnect call changes
// nothing.
void ViewerNetwork::reauthenticate(Context& cx) {
  cx.spawn([token = deps_.access_token, anonymous_id = deps_.anonymous_id] {
             protocol::UserId user{anonymous_id, token ? token() : std::nullopt};
             return user;
           },
           [](ViewerNetwork& n, protocol::UserId user, Context& mc) {
             // The session may have ended while the token was being fetched.
             if (n.state_ == ViewerNetworkState::Ended) return;
             n.send_upstream(up::Reauthenticated{std::move(user)});
             n.reconnect(mc);
           });
}

// Common teardown for a closed pane, an ended session, a removed viewer and a rejoin that failed
// for good. It emits nothing; callers that owe the pane an event send it afterwards.
void ViewerNetwork::end(Context& cx) {
  // Every attempt and wait stops, not only the first.
  attempt_cancel_->store(true);
  retry_timer_.cancel();
  resync_timer_.cancel();
  write_timer_.cancel();
  selection_timer_.cancel();
  if (ws_proxy_) ws_proxy_->close();
  state_ = ViewerNetworkState::Ended;
  kept_.clear();
  with_heartbeat(cx, [](network::Heartbeat& h, network::Heartbeat::Context&) { h.stop(); });
}

void ViewerNetwork::close(Context& cx) { end(cx); }

void ViewerNetwork::send_input_update(const std::string& buffer_id,
                                      std::span<const editor::buffer::Operation> operations) {
  if (state_ == ViewerNetworkState::Ended) return;
  // Encoding comes before any waiting because the span does not own the operations; the stored
  // texts stay valid after the caller's buffer is gone.
  auto texts = editor::buffer::encode_operations(operations);
  if (!texts) {
    logger()->warn("Failed to serialize CRDT operations to send to server: {}", texts.error());
    return;
  }
  // Until the join names the viewer the edit waits: dropped, it would leave the replicas apart.
  if (!viewer_id_) {
    unsent_edits_.push_back({buffer_id, std::move(*texts)});
    return;
  }
  send_numbered_edit(buffer_id, std::move(*texts));
}

// The viewer id must be set. Numbers count from 0 within a buffer and restart when the buffer
// changes: edits to A, A, B get 0, 1, 0.
void ViewerNetwork::send_numbered_edit(const std::string& buffer_id, std::vector<std::string> operations) {
  if (buffer_id != last_input_buffer_id_) {
    last_input_buffer_id_ = buffer_id;
    next_input_op_no_ = 0;
  }
  const std::uint64_t op_no = next_input_op_no_++;
  send_upstream(up::UpdateInput{{{*viewer_id_, buffer_id, op_no}, std::move(operations)}});
}

// The request carries no viewer id, so it can be queued as it is even before the first join.
void ViewerNetwork::send_execute_command(const std::string& buffer_id, const std::string& command) {
  send_upstream(up::ExecuteCommand{buffer_id, command});
}

void ViewerNetwork::write_bytes(std::string_view bytes, Context& cx) {
  if (state_ == ViewerNetworkState::Ended || bytes.empty()) return;
  write_batch_.append(bytes);
  // The timer already running will take these bytes along with the earlier ones.
  if (write_timer_pending_) return;
  const auto due = last_write_flush_ + deps_.timings.write_batch;
  const auto now = kivoui::monotonic_now();
  write_timer_pending_ = true;
  // With a 100 ms period and a last flush at 0, a write at 30 ms waits 70 ms, and one at 250 ms
  // gets a zero delay. The timer is used even then, so writes made before it fires share one
  // request.
  write_timer_ = network::run_after(cx, due > now ? due - now : kivoui::Duration::zero(), [](ViewerNetwork& n, Context& mc) {
    // Cleared before flushing, so the next write can start a new timer. It also lets the join
    // flush the batch itself if this timer fired too early to have an id.
    n.write_timer_pending_ = false;
    n.flush_writes(mc);
  });
}

void ViewerNetwork::flush_writes(Context& cx) {
  // Without an id the bytes wait for the join; they are not lost.
  if (!viewer_id_ || write_batch_.empty()) return;
  // The number is taken only when there is something to send, so an empty flush leaves no hole in
  // the sequence. It continues across rejoins.
  const std::uint64_t op_no = next_pty_write_no_++;
  std::string bytes = std::move(write_batch_);
  // A moved-from string has no guaranteed content, so it is emptied explicitly before new bytes
  // are appended.
  write_batch_.clear();
  last_write_flush_ = kivoui::monotonic_now();
  send_upstream(up::WriteToPty{{*viewer_id_, op_no}, std::move(bytes)});
  (void)cx;
}

void ViewerNetwork::update_selection(protocol::Selection selection, Context& cx) {
  last_selection_ = selection;
  // The outer optional says whether something waits to be sent; the inner one says whether that is
  // a selection or none at all.
  held_selection_ = std::optional<protocol::Selection>(std::move(selection));
  if (!selection_period_) pass_selection(cx);
}

void ViewerNetwork::resend_last_selection(Context& cx) {
  // This fills the outer optional even when no selection was ever made, so the server is then told
  // explicitly that there is none.
  held_selection_ = last_selection_;
  if (!selection_period_) pass_selection(cx);
}

// The first selection after a quiet spell goes at once; within a period only the latest waits for
// its end; a period with none ends the throttling.
void ViewerNetwork::pass_selection(Context& cx) {
  if (!held_selection_) {
    selection_period_ = false;
    return;
  }
  const auto selection = std::move(*held_selection_);
  // Moving the value out leaves the outer optional set. Without the reset each period would send
  // again and the throttle would never end.
  held_selection_.reset();
  // The selection is of what the pane shows: before the next event it will apply.
  const auto next_event = event_loop_ ? event_loop_->next_event_no() : std::nullopt;
  // An absent selection goes out as None, and an unknown event number as 0.
  send_upstream(up::UpdateSelection{{selection.value_or(protocol::selection::None{}), next_event.value_or(0)}});
  selection_period_ = true;
  // With a 20 ms throttle, selections at 0, 5 and 12 ms send the first at 0 and the third at 20.
  // At 40 ms nothing is held and the period ends.
  selection_timer_ = network::run_after(cx, deps_.timings.selection_throttle,
                                        [](ViewerNetwork& n, Context& mc) { n.pass_selection(mc); });
}

}  // namespace kivo::terminal::shared_session::viewer
