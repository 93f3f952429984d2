// Setting up the stream of a shared session to the session-sharing server: a snapshot of the
// scrollback to send, checked against the team's size limit, then the network task started.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "server/providers.h"
#include "sync/channel.h"
#include "sync/fair_mutex.h"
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
}  // namespace sharer_event
using SharerNetworkEvent =
    std::variant<sharer_event::SharingRefused, sharer_event::FromNetwork, sharer_event::SessionInitialized,
                 sharer_event::FailedToInitializeSession, sharer_event::SessionTerminated, sharer_event::Reconnecting,
                 sharer_event::SessionReconnected, sharer_event::FailedToReconnect,
                 sharer_event::ParticipantRoleChanged, sharer_event::CommandExecutionRequested,
                 sharer_event::WriteToPtyRequested>;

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
  virtual std::string block_id(std::size_t block) const = 0;
  virtual bool alt_screen_active() const = 0;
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

struct SharerNetworkDeps {
  // The current team's shared-session scrollback limit; none without a team or a team limit.
  std::optional<std::uint64_t> team_scrollback_limit;
  std::shared_ptr<const server::ServerApiProvider> server_api;
  std::shared_ptr<const server::AuthStateProvider> auth_state;
  // The network task; run on the background executor, detached.
  std::function<void(NetworkTaskConfig)> network_task;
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
};

// The index of the first block to share.
std::size_t first_shared_block(const SharedTerminal& terminal, const ScrollbackStart& start);

// Sum of the raw sizes, saturating at the largest 64-bit value.
std::uint64_t scrollback_size(const Scrollback& scrollback);

}  // namespace kivo::terminal::shared_session::sharer
