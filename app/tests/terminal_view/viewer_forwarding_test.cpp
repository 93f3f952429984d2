// A joining viewer's model after its scrollback is loaded: whether it keeps sending its writes,
// resizes and output as shared-session events is the caller's choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/feature_flag.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/shared_session/viewer/load_scrollback.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

namespace features = kivo_core::features;
using model::OrderedTerminalEvent;
using model::SharedSessionStatus;

// Checks that the flag given when a shared scrollback is loaded decides whether a viewer's model
// still sends events out. The fixture builds a model as an active executor, with one channel for
// writes and another for ordered events. The test loads an empty scrollback, makes the model
// write, resize and take output, and compares the names of what left. It then turns forwarding on
// and repeats the round over the same channels.
struct ViewerModel {
  ViewerModel() {
    model::TerminalModelOptions options{size};
    options.shared_session_status = SharedSessionStatus::ActiveExecutor;
    options.ordered_events = ordered.first;
    options.write_sender = model::SharedSessionWriteSender(writes.first, {}, {});
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000}, model::block::BlockEvents{});
    blocks = owned.get();
    terminal = std::make_unique<model::TerminalModel>(channels.first, std::move(options), std::move(owned), blocks);
  }

  // Writes, resizes and output, each once; the names of the events that left.
  std::vector<std::string> forwarded() {
    terminal->send_write_to_pty_event("ls\r");
    // The size is a member and grows on each call, 24 to 25 lines and then 26, so each resize is a
    // real change.
    ++size.lines;
    terminal->resize(size);
    // The model acts as the sharer just while output is processed, then returns to executor so the
    // next round starts alike.
    terminal->set_shared_session_status(SharedSessionStatus::ActiveSharer);
    processor.advance(*terminal, "out", replies);
    terminal->set_shared_session_status(SharedSessionStatus::ActiveExecutor);
    // Writes are drained before ordered events, so the names are grouped by channel, not by time.
    // Emptying both keeps one round out of the next.
    std::vector<std::string> names;
    while (writes.second.try_recv()) names.emplace_back("Write");
    while (auto event = ordered.second.try_recv()) names.emplace_back(model::name(*event));
    return names;
  }

  model::grid::GridSize size{24, 80, 8, 16};
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::pair<model::OrderedEventSender, sync::Receiver<OrderedTerminalEvent>> ordered =
      sync::unbounded<OrderedTerminalEvent>();
  std::pair<sync::Sender<std::string>, sync::Receiver<std::string>> writes = sync::unbounded<std::string>();
  // Points into the list that the model owns.
  model::blocks::BlockList* blocks = nullptr;
  std::unique_ptr<model::TerminalModel> terminal;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;
};

TEST(ViewerForwarding, TheCallersFlagDecidesWhetherWritesResizesAndOutputStillLeave) {
  // The feature flag outlives this test, so its earlier value is kept and put back at the end.
  const bool was = features::is_enabled(features::FeatureFlag::ViewingSharedSessions);
  features::set_enabled(features::FeatureFlag::ViewingSharedSessions, true);
  const std::vector<std::string> all{"Write", "Resize", "PtyBytesRead"};
  for (const bool forward : {true, false}) {
    ViewerModel v;
    ViewerProcessing processing =
        load_shared_scrollback(*v.terminal, *v.blocks, v.channels.first, SharedScrollback{}, ViewerViews{}, forward);
    EXPECT_EQ(processing.forward_events, forward);
    EXPECT_EQ(v.terminal->forwards_shared_session_events(), forward);
    // With forwarding off, nothing may leave by either channel.
    EXPECT_EQ(v.forwarded(), forward ? all : std::vector<std::string>{}) << forward;

    // Turned on again, the same senders carry on.
    v.terminal->set_forwards_shared_session_events(true);
    EXPECT_EQ(v.forwarded(), all) << forward;
  }
  features::set_enabled(features::FeatureFlag::ViewingSharedSessions, was);
}

}  // namespace
}  // namespace kivo::terminal::shared_session::viewer
