// The model that connects a viewer's pane to a shared session: it joins over a websocket, replays
// the sharer's numbered events into the pane's terminal model, turns every other server message
// into a network event for the viewer's terminal manager, keeps the connection alive with a
// heartbeat and joins again after a drop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/executor.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/shared_session/network/heartbeat.h"
#include "terminal/shared_session/network/retry_policy.h"
#include "terminal/shared_session/network/websocket.h"
#include "terminal/shared_session/viewer/event_loop.h"
#include "terminal/shared_session/viewer/terminal_manager.h"

namespace kivo::terminal::shared_session::viewer {

enum class ViewerNetworkState : std::uint8_t { Connecting, Joined, Reconnecting, Ended };

struct ViewerTimings {
  kivoui::Duration write_batch = std::chrono::milliseconds(100);
  kivoui::Duration selection_throttle = std::chrono::milliseconds(20);
  kivoui::Duration ping_interval = std::chrono::seconds(5);
  kivoui::Duration heartbeat_timeout = std::chrono::seconds(30);
  std::chrono::milliseconds connect_timeout{10'000};
  network::ReconnectRetryPolicy retry_policy = network::RECONNECT_RETRY_POLICY;
};

struct ViewerNetworkDeps {
  std::string session_id = {};
  std::shared_ptr<model::TerminalModel> model = {};
  grid::GridSize size = {};
  // Adds the joined snapshot's blocks to the pane's block list.
  std::function<void(std::vector<model::block::SerializedBlock>)> restore_blocks = {};
  // The id of the pane's last block (a rejoin names it); none leaves it out.
  std::function<std::optional<std::string>()> latest_block_id = {};
  EventLoopLimits limits = {};
  // The server's URL for a path; the channel's by default.
  std::function<std::optional<std::string>(const std::string& path)> server_url = {};
  std::string anonymous_id = {};
  // Fetched off the UI thread; none when logged out. Never logged.
  std::function<std::optional<std::string>()> access_token = {};
  std::optional<std::string> telemetry_context = {};
  std::optional<bool> collaborative_input = {};
  // The largest message taken: a join carries the whole shared scrollback.
  std::uint64_t session_budget = 100'000'000;
  ViewerTimings timings = {};
};

class ViewerNetwork {
 public:
  using Context = kivoui::core::ModelContext<ViewerNetwork>;

  // Adds the model and starts the first join.
  static kivoui::core::ModelHandle<ViewerNetwork> create(kivoui::core::AppContext& app, ViewerNetworkDeps deps);

  ViewerNetworkState state() const { return state_; }
  const std::optional<std::string>& viewer_id() const { return viewer_id_; }
  const std::optional<ViewerEventLoop>& event_loop() const { return event_loop_; }
  std::size_t kept_messages() const { return kept_.size(); }

  // Sent while joined; kept (bounded) while the join or a rejoin is under way; dropped once ended.
  void send_upstream(const protocol::ViewerUpstreamMessage& message);
  // Local edits of the shared input, numbered per buffer; those made before the join gave the
  // viewer its id are sent, in order, once it has.
  void send_input_update(const std::string& buffer_id, std::span<const editor::buffer::Operation> operations);
  void send_execute_command(const std::string& buffer_id, const std::string& command);
  // Bytes for the sharer's terminal: at most one request per batch period. Bytes typed before
  // the join gave an id wait for it.
  void write_bytes(std::string_view bytes, Context& cx);
  // The viewer's selection changed: passed on through a short throttle, the latest one winning.
  void update_selection(protocol::Selection selection, Context& cx);
  void resend_last_selection(Context& cx);
  std::size_t pending_write_bytes() const { return write_batch_.size(); }

  // Joins again from the last event applied; nothing unless joined.
  void reconnect(Context& cx);
  // A fresh identity for the server, then a rejoin with it.
  void reauthenticate(Context& cx);
  // Over on this side: no retry, no message leaves any more.
  void close(Context& cx);

 private:
  struct Attempt;
  void spawn_join(Context& cx, bool reconnecting);
  void on_join_done(Context& cx, std::shared_ptr<Attempt> attempt, bool reconnecting);
  void retry_or_give_up(Context& cx, const std::string& failure);
  void start_connection(Context& cx, sync::Receiver<std::string> ws_proxy, kivo::websocket::WebSocketSender sender,
                        kivo::websocket::WebSocketReceiver receiver);
  void on_item(kivo::websocket::ReceivedItem item, Context& cx);
  void on_stream_end(Context& cx);
  void on_message(protocol::ViewerDownstreamMessage message, Context& cx);
  void check_resync(Context& cx);
  void flush_kept();
  void send_numbered_edit(const std::string& buffer_id, std::vector<std::string> operations);
  bool queue(const protocol::ViewerUpstreamMessage& message);
  void end(Context& cx);
  void flush_writes(Context& cx);
  void pass_selection(Context& cx);
  void with_heartbeat(Context& cx, const std::function<void(network::Heartbeat&, network::Heartbeat::Context&)>& f);

  ViewerNetworkDeps deps_;
  bool collaborative_input_ = false;
  ViewerNetworkState state_ = ViewerNetworkState::Connecting;
  std::optional<std::string> viewer_id_;
  std::optional<ViewerEventLoop> event_loop_;
  std::optional<kivoui::core::ModelHandle<network::Heartbeat>> heartbeat_;
  std::optional<sync::Sender<std::string>> ws_proxy_;
  std::optional<kivo::websocket::WebSocketReceiver> receiver_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> attempt_cancel_;
  network::ReconnectRetryPolicy retry_policy_ = {};
  kivoui::core::TimerHandle retry_timer_;
  kivoui::core::TimerHandle resync_timer_;
  bool resyncing_ = false;
  bool join_failure_reported_ = false;
  std::deque<protocol::ViewerUpstreamMessage> kept_;
  std::size_t unreadable_blocks_ = 0;
  // Outgoing requests.
  std::string last_input_buffer_id_;
  std::uint64_t next_input_op_no_ = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> unsent_edits_;
  std::string write_batch_;
  bool write_timer_pending_ = false;
  kivoui::Instant last_write_flush_ = {};
  kivoui::core::TimerHandle write_timer_;
  std::uint64_t next_pty_write_no_ = 0;
  std::optional<protocol::Selection> last_selection_;
  std::optional<std::optional<protocol::Selection>> held_selection_;
  bool selection_period_ = false;
  kivoui::core::TimerHandle selection_timer_;
};

}  // namespace kivo::terminal::shared_session::viewer
