// The viewer's side of one joined session, between the connection and the pane: ordered events
// go to the event loop, every other message becomes one network event for the terminal manager.
// Edits made before the join completes are kept and sent once it has.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "terminal/model/block/serialized_block.h"
#include "terminal/shared_session/viewer/event_loop.h"
#include "terminal/shared_session/viewer/network.h"
#include "terminal/shared_session/viewer/terminal_manager.h"

namespace kivo::terminal::shared_session::viewer {

// The readable blocks of a joined snapshot, oldest first, and how many could not be read.
struct DecodedScrollback {
  std::vector<model::block::SerializedBlock> blocks;
  std::size_t unreadable = 0;
};
DecodedScrollback decode_scrollback(const protocol::Scrollback& scrollback);

// The prompt snapshot of a `KivoPrompt`; none for `PS1`, and none, logged, for a snapshot that
// does not read (the pane's prompt then stays as it was).
std::optional<model::block::PromptSnapshot> prompt_snapshot_of(const protocol::ActivePrompt& prompt);

// The network event of a message that changes nothing of the session itself; none for the ones
// that do (joins, failures, ends, ordered events), for the ignored ones, and for an input update
// that does not decode (logged; the whole batch is dropped).
std::optional<ViewerNetworkEvent> forwarded_event(protocol::ViewerDownstreamMessage& message);

// A joined snapshot into the pane: its readable blocks, and the alternate screen when the
// sharer's was up. Returns how many blocks could not be read (logged).
std::size_t restore_snapshot(model::TerminalModel& model, const protocol::Scrollback& scrollback,
                             const std::function<void(std::vector<model::block::SerializedBlock>)>& restore_blocks);

class ViewerSession {
 public:
  using Clock = ViewerEventLoop::Clock;
  // `restore_blocks` adds the snapshot's blocks to the pane's block list (under the model's lock).
  ViewerSession(std::shared_ptr<model::TerminalModel> model, grid::GridSize size,
                std::function<void(std::vector<model::block::SerializedBlock>)> restore_blocks, EventLoopLimits limits = {});

  // Connects and sends the join on a thread of its own, so the caller never waits on the network;
  // a connection that cannot be made shows up in `poll` as a failed join.
  std::vector<ViewerNetworkEvent> connect(const std::string& url, const protocol::UserId& user);
  // Takes what the connection received since the last call.
  std::vector<ViewerNetworkEvent> poll(Clock::time_point now);
  // Waits up to `timeout` for something to arrive, then polls.
  std::vector<ViewerNetworkEvent> wait(std::chrono::milliseconds timeout);

  // Sends at once when joined, else keeps the message for after the join.
  void send(protocol::ViewerUpstreamMessage message);

  bool joined() const { return joined_; }
  const std::optional<ViewerEventLoop>& event_loop() const { return event_loop_; }
  bool resync_requested() const { return resync_requested_; }
  std::size_t unreadable_blocks() const { return unreadable_blocks_; }

 private:
  // The outcome of opening a connection on the opener's thread.
  struct Opened {
    std::unique_ptr<ViewerConnection> connection;
    std::string error;
    bool rejoin = false;
  };
  void open_in_background(protocol::viewer_upstream::Initialize join, bool rejoin);
  void on_message(protocol::ViewerDownstreamMessage message, Clock::time_point now, std::vector<ViewerNetworkEvent>& out);

  std::shared_ptr<model::TerminalModel> model_;
  grid::GridSize size_;
  std::function<void(std::vector<model::block::SerializedBlock>)> restore_blocks_;
  EventLoopLimits limits_;
  std::pair<sync::Sender<ConnectionEvent>, sync::Receiver<ConnectionEvent>> channel_;
  std::pair<sync::Sender<std::shared_ptr<Opened>>, sync::Receiver<std::shared_ptr<Opened>>> opened_;
  std::unique_ptr<ViewerConnection> connection_;
  std::optional<ViewerEventLoop> event_loop_;
  std::deque<protocol::ViewerUpstreamMessage> kept_;
  std::optional<std::string> viewer_id_;
  protocol::UserId user_;
  std::string url_;
  bool joined_ = false;
  bool resync_requested_ = false;
  std::size_t unreadable_blocks_ = 0;
};

}  // namespace kivo::terminal::shared_session::viewer
