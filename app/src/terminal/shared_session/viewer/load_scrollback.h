// A viewer joining a shared session: the sharer's blocks so far become the viewer model's
// scrollback, then the viewer feeds the sharer's later output through its own processor.
//
// Runs on the UI thread; the model is touched only under its lock, so the interface never sees
// half of the scrollback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::shared_session::viewer {

struct SharedScrollback {
  std::vector<std::string> blocks;  // serialized blocks, oldest first
  bool is_alt_screen_active = false;
};

// The viewer's views, each empty once it has gone.
struct ViewerViews {
  std::function<void()> update_input;
  std::function<void()> update_terminal;
};

// What feeds the sharer's later output into the viewer's model.
struct ViewerProcessing {
  model::ansi::Processor processor;
  model::TerminalModel* model = nullptr;
  EventListener listener;
  bool forward_events = true;
};

// Entries that cannot be read are skipped; the rest keep their order. Without `forward_events`
// the model stops sending its writes, resizes and output as shared-session events.
ViewerProcessing load_shared_scrollback(model::TerminalModel& model, model::blocks::BlockList& blocks,
                                        const EventListener& listener, const SharedScrollback& scrollback,
                                        const ViewerViews& views, bool forward_events = true);

}  // namespace kivo::terminal::shared_session::viewer
