// Setting up the stream of a shared session to the session-sharing server: a snapshot of the
// scrollback to send, checked against the team's size limit, then the network task started.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/clock.h"
#include "editor/view/model/buffer/buffer.h"
#include "server/providers.h"
#include "sync/channel.h"
#include "sync/fair_mutex.h"
#include "terminal/model/block/block.h"
#include "terminal/model/terminal_model_shared_session.h"
#include "terminal/shared_session/network/heartbeat.h"
#include "terminal/shared_session/network/retry_policy.h"
#include "terminal/shared_session/network/websocket.h"
#include "terminal/shared_session/protocol/sharer_messages.h"
#include "terminal/shared_session/sharer/output_redaction.h"
#include "terminal/shared_session/sharer/send_path.h"

namespace kivo::terminal::shared_session::sharer {

struct ScrollbackBlock {
  std::string raw;  // the block's serialised content
};

struct Scrollback {
  std::vector<ScrollbackBlock> blocks;
  bool is_alt_screen_active = false;
};

namespace scrollback_start {
struct LastBlockOnly {};
struct FromBlock {
  std::size_t index;
};
struct FromBeginning {};
}  // namespace scrollback_start
using ScrollbackStart =
    std::variant<scrollback_start::LastBlockOnly, scrollback_start::FromBlock, scrollback_start::FromBeginning>;

inline constexpr std::uint64_t default_scrollback_limit = 100'000'000;

namespace sharer_event {
// The scrollback is larger than the team allows: sharing did not start.
struct SharingRefused {
  std::uint64_t scrollback_size;
  std::uint64_t limit;
};
// A report of the network task, passed on to the model's subscribers.
struct FromNetwork {
  std::string message;
};
// The server created the session: the share is live.
struct SessionInitialized {
  std::string participant_id;
  std::string session_id;
};
enum class InitializeFailure : std::uint8_t {
  ScrollbackTooLarge,
  NoQuotaBytesUsed,
  NoQuotaSessionsCreated,
  UserNotFound,
  // The server's internal error, or the network task's own failure (`details`).
  Other,
};
struct FailedToInitializeSession {
  InitializeFailure reason = InitializeFailure::Other;
  std::string details;
};
enum class TerminationReason : std::uint8_t { ExceededSizeLimit, NoUserQuotaRemaining, InternalServerError };
struct SessionTerminated {
  TerminationReason reason = TerminationReason::InternalServerError;
  std::string details;
};
struct Reconnecting {};
struct SessionReconnected {};
struct FailedToReconnect {
  std::uint8_t reason = 0;
};
struct ParticipantRoleChanged {
  std::string participant_id;
  protocol::Role role = protocol::Role::Reader;
};
// A viewer asks to run a command in the sharer's session.
struct CommandExecutionRequested {
  std::string request_id;
  std::string participant_id;
  std::string block_id;
  std::string command;
};
// A viewer types into the program running in the sharer's session.
struct WriteToPtyRequested {
  protocol::WriteToPtyRequestId request_id;
  std::string bytes;
};
struct ParticipantListUpdated {
  std::shared_ptr<const protocol::ParticipantList> list = {};
};
struct ParticipantPresenceUpdated {
  protocol::ParticipantPresenceUpdate update = {};
};
struct RoleRequested {
  std::string participant_id = {};
  std::string request_id = {};
  protocol::Role role = protocol::Role::Reader;
};
struct RoleRequestCancelled {
  std::string participant_id = {};
  std::string request_id = {};
};
// A viewer's edits of the shared input, decoded whole.
struct InputUpdated {
  std::string buffer_id = {};
  std::vector<editor::buffer::Operation> operations = {};
};
// The server's answers to the sharer's guest and access-level changes.
struct AccessResponse {
  std::variant<protocol::LinkAccessLevelUpdateResponse, protocol::AddGuestsResponse, protocol::RemoveGuestResponse,
               protocol::UpdatePendingUserRoleResponse, protocol::TeamAccessLevelUpdateResponse>
      response = {};
};
}  // namespace sharer_event
using SharerNetworkEvent =
    std::variant<sharer_event::SharingRefused, sharer_event::FromNetwork, sharer_event::SessionInitialized,
                 sharer_event::FailedToInitializeSession, sharer_event::SessionTerminated, sharer_event::Reconnecting,
                 sharer_event::SessionReconnected, sharer_event::FailedToReconnect,
                 sharer_event::ParticipantRoleChanged, sharer_event::CommandExecutionRequested,
                 sharer_event::WriteToPtyRequested, sharer_event::ParticipantListUpdated,
                 sharer_event::ParticipantPresenceUpdated, sharer_event::RoleRequested,
                 sharer_event::RoleRequestCancelled, sharer_event::InputUpdated, sharer_event::AccessResponse>;

// The sharer's text for a session the server ended; the size limit reads as "100 MB".
std::string limit_message(sharer_event::TerminationReason reason, std::uint64_t max_session_size);
// The sharer's text for a share the server did not create.
std::string initialize_failure_message(sharer_event::InitializeFailure reason);

// What set-up reads of the terminal model; called with the model's lock held.
class SharedTerminal {
 public:
  virtual ~SharedTerminal() = default;
  virtual sync::FairMutex& lock() = 0;
  virtual std::size_t block_count() const = 0;
  virtual bool is_shareable(std::size_t block) const = 0;
  virtual std::string serialized_block(std::size_t block) const = 0;
  // A copy of the block that serialises later, without the lock: the copy is cheap, the JSON is
  // not. By default the block is serialised at once.
  virtual std::function<std::string()> copy_block(std::size_t block) const {
    return [text = serialized_block(block)] { return text; };
  }
  virtual std::string block_id(std::size_t block) const = 0;
  virtual bool alt_screen_active() const = 0;
  // Whether the last block runs a command that has taken 50 ms or more (latched once true).
  virtual bool last_block_long_running() const { return false; }
  // Whether output produced now may be shared: not while the shell is bootstrapping, and not the
  // output of a hidden in-band command.
  virtual bool shares_output() const { return true; }
};

// Messages between the model and its network task (their content is the protocol's).
using NetworkMessage = std::string;

// What the caller adds to the share (titles shown to viewers, the terminal's environment).
struct ShareDetails {
  std::optional<std::string> first_text;
  std::optional<std::string> second_text;
  std::optional<nlohmann::json> environment;
};

struct NetworkTaskConfig {
  Scrollback scrollback;
  std::string init_block_id;
  ShareDetails details;
  sync::Receiver<NetworkMessage> from_model;
  sync::Sender<SharerNetworkEvent> to_model;
  std::shared_ptr<const server::ServerApiProvider> server_api;
  std::shared_ptr<const server::AuthStateProvider> auth_state;
};

// The timings of the connection (tests shorten them).
struct SharerTimings {
  kivoui::Duration ping_interval = std::chrono::seconds(5);
  kivoui::Duration heartbeat_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds connect_timeout{10'000};
  kivoui::Duration batch_delay = std::chrono::milliseconds(50);
  network::ReconnectRetryPolicy retry_policy = network::RECONNECT_RETRY_POLICY;
};

// A batch of output never grows past this before it is sent, so every payload stays well inside
// what a viewer agrees to expand.
inline constexpr std::size_t max_output_batch_bytes = 4u << 20;

enum class SharerStage : std::uint8_t { BeforeStarted, Started, Reconnecting, Ended };

struct SharerNetworkDeps {
  // The current team's shared-session scrollback limit; none without a team or a team limit.
  std::optional<std::uint64_t> team_scrollback_limit;
  std::shared_ptr<const server::ServerApiProvider> server_api;
  std::shared_ptr<const server::AuthStateProvider> auth_state;
  // A task of the caller's own in place of the websocket to the server; run on the background
  // executor, detached.
  std::function<void(NetworkTaskConfig)> network_task;

  // Without `network_task`: the websocket to the session-sharing server.
  // The server's URL for a path; none when the channel has no server (the channel's by default).
  std::function<std::optional<std::string>(const std::string& path)> server_url = {};
  // The signed-in user's access token, fetched off the UI thread; none when logged out.
  std::function<std::optional<std::string>()> access_token = {};
  // The session's ordered events as the terminal produces them.
  std::optional<sync::Receiver<model::OrderedTerminalEvent>> terminal_events = {};
  // The terminal for the checks made while sharing (shared output, the last block on a
  // reconnect); none shares every event and resumes from the first block shared.
  std::shared_ptr<SharedTerminal> live_terminal = {};
  protocol::ActivePrompt active_prompt = protocol::active_prompt::PS1{};
  protocol::WindowSize window_size = {};
  std::string input_replica_id = {};
  std::optional<std::string> telemetry_context = {};
  // Viewers' input edits and commands; the feature flag's value when none.
  std::optional<bool> collaborative_input = {};
  SharerTimings timings = {};
};

// The model that streams one shared session. Its events: `SharingRefused` when the scrollback is
// over the limit, and whatever the network task reports.
class SharerNetwork {
 public:
  using Context = kivoui::core::ModelContext<SharerNetwork>;

  // Adds the model to the application, inside an update of the terminal manager. Takes the
  // terminal lock twice, briefly, never across a call into another model.
  static kivoui::core::ModelHandle<SharerNetwork> create(kivoui::core::AppContext& app, SharedTerminal& terminal,
                                                         const ScrollbackStart& start, ShareDetails details,
                                                         SharerNetworkDeps deps);

  bool started() const { return started_; }
  std::uint64_t scrollback_size() const { return scrollback_size_; }
  std::uint64_t scrollback_limit() const { return scrollback_limit_; }
  const std::string& init_block_id() const { return init_block_id_; }
  const Scrollback& scrollback() const { return scrollback_; }
  const ShareDetails& details() const { return details_; }
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }
  // Sends a message to the network task; false once it ended.
  bool send(NetworkMessage message) { return to_task_.send(std::move(message)).has_value(); }
  // The one path of the sharer's upstream messages, with what it keeps for a resend.
  SharerSendPath& sends() { return sends_; }
  const SharerSendPath& sends() const { return sends_; }

  // ---- The websocket to the session-sharing server ----
  SharerStage stage() const { return stage_; }
  const std::optional<platform::Uuid>& session_id() const { return session_id_; }
  const std::optional<std::string>& sharer_id() const { return sharer_id_; }
  std::uint64_t next_event_no() const { return next_event_no_; }
  std::uint64_t bytes_sent() const { return bytes_sent_; }
  std::size_t pending_output_bytes() const { return batch_.size(); }
  // One event of the terminal's stream (also what the stream subscription calls).
  void on_terminal_event(const model::OrderedTerminalEvent& event, Context& cx);
  // Sends the batched output now.
  void flush_pty_output(Context& cx);
  // The sharer's own selection, re-sent after every (re)connection.
  void send_selection_update(protocol::Selection selection);
  // The sharer's prompt now: its snapshot, or none for the shell's own prompt. Sent only when it
  // differs from the prompt sent last; re-sent after every (re)connection.
  void update_active_prompt(const std::optional<model::block::PromptSnapshot>& snapshot);
  // Resumes the session on a new websocket; nothing while reconnecting, ended or not yet started.
  void reconnect(Context& cx);
  // Ends the session on this side: no retry and no message leaves any more.
  void close(Context& cx);

 private:
  explicit SharerNetwork(sync::Sender<NetworkMessage> to_task) : to_task_(to_task), sends_(std::move(to_task)) {}

  sync::Sender<NetworkMessage> to_task_;
  SharerSendPath sends_;
  Scrollback scrollback_;
  ShareDetails details_;
  std::shared_ptr<const server::ServerApiProvider> server_api_;
  std::shared_ptr<const server::AuthStateProvider> auth_state_;
  bool started_ = false;
  std::uint64_t scrollback_size_ = 0;
  std::uint64_t scrollback_limit_ = default_scrollback_limit;
  std::string init_block_id_;
  std::chrono::steady_clock::time_point started_at_;

  // The websocket side.
  struct Attempt;
  void begin_session(Context& cx, SharerNetworkDeps& deps);
  void spawn_connect(Context& cx, std::string url, bool reconnecting);
  void on_connected(Context& cx, kivo::websocket::WebSocketSender sender, kivo::websocket::WebSocketReceiver receiver,
                    const protocol::UserId& user, bool reconnecting);
  void on_connect_failed(Context& cx, const std::string& failure, bool reconnecting);
  void start_session_stream(Context& cx, sync::Receiver<std::string> ws_proxy, kivo::websocket::WebSocketSender sender,
                            kivo::websocket::WebSocketReceiver receiver);
  void on_websocket_item(kivo::websocket::ReceivedItem item, Context& cx);
  void on_websocket_closed(Context& cx);
  void on_message(protocol::SharerDownstreamMessage message, Context& cx);
  void send_ordered_event(protocol::OrderedTerminalEventType event, std::optional<std::string> tail, Context& cx);
  // Output is compressed and written off the UI thread; events leave in the terminal's order.
  struct Prepared;
  struct PipelineSlot {
    std::uint64_t seq = 0;
    bool ready = false;
    protocol::OrderedTerminalEventType type = {};
    std::optional<std::string> tail = {};
  };
  void on_prepared(std::uint64_t seq, std::shared_ptr<Prepared> prepared, Context& cx);
  void drain_pipeline(Context& cx);
  void resend_session_state();
  void with_heartbeat(Context& cx, const std::function<void(network::Heartbeat&, network::Heartbeat::Context&)>& f);

  SharerStage stage_ = SharerStage::BeforeStarted;
  std::optional<platform::Uuid> session_id_;
  std::optional<std::string> reconnect_token_;
  std::optional<std::string> sharer_id_;
  std::function<std::optional<std::string>(const std::string&)> server_url_;
  std::function<std::optional<std::string>()> access_token_;
  std::shared_ptr<SharedTerminal> live_terminal_;
  protocol::ActivePrompt initial_prompt_ = protocol::active_prompt::PS1{};
  protocol::WindowSize window_size_ = {};
  std::string input_replica_id_;
  std::optional<std::string> telemetry_context_;
  bool collaborative_input_ = false;
  SharerTimings timings_ = {};
  std::optional<kivoui::core::ModelHandle<network::Heartbeat>> heartbeat_;
  // The current connection: its items and end count only while it is the current one.
  std::uint64_t generation_ = 0;
  std::optional<kivo::websocket::WebSocketReceiver> receiver_;
  // Shared by every attempt and wait of one reconnection; set, they all stop.
  std::shared_ptr<std::atomic<bool>> reconnect_cancel_;
  network::ReconnectRetryPolicy retry_policy_ = {};
  std::string reconnect_url_;
  kivoui::core::TimerHandle retry_timer_;
  // Ordered events.
  std::uint64_t next_event_no_ = 0;
  std::uint64_t bytes_sent_ = 0;
  bool budget_reported_ = false;
  std::string batch_;
  OutputRedactor redactor_;
  kivoui::Instant last_flush_ = {};
  kivoui::core::TimerHandle batch_timer_;
  std::optional<protocol::Selection> selection_;
  std::deque<PipelineSlot> pipeline_;
  std::uint64_t next_seq_ = 0;
};

// The index of the first block to share.
std::size_t first_shared_block(const SharedTerminal& terminal, const ScrollbackStart& start);

// Sum of the raw sizes, saturating at the largest 64-bit value.
std::uint64_t scrollback_size(const Scrollback& scrollback);

}  // namespace kivo::terminal::shared_session::sharer
