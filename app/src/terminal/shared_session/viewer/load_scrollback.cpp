/*
 * Turns the sharer's serialized blocks into the viewer's scrollback and returns what later output
 * needs. Blocks are parsed before the model's lock is taken, and the view callbacks run after it
 * is released.
 */
#include "terminal/shared_session/viewer/load_scrollback.h"

#include <mutex>

#include "log.h"
#include "terminal/shared_session/protocol/scrollback.h"

namespace kivo::terminal::shared_session::viewer {

ViewerProcessing load_shared_scrollback(model::TerminalModel& model, model::blocks::BlockList& blocks,
                                        const EventListener& listener, const SharedScrollback& scrollback,
                                        const ViewerViews& views, bool forward_events) {
  std::vector<model::block::SerializedBlock> records;
  records.reserve(scrollback.blocks.size());
  std::size_t unreadable = 0;
  for (const std::string& text : scrollback.blocks) {
    if (auto record = protocol::read_serialized_block(text)) records.push_back(std::move(*record));
    else ++unreadable;
  }
  if (unreadable != 0) {
    log::get("kivo::terminal::shared_session::viewer::load_scrollback")
        ->warn("{} of {} shared scrollback blocks could not be read", unreadable, scrollback.blocks.size());
  }
  {
    // Restored blocks and the alternate screen switch share one lock, so another holder cannot see
    // one without the other.
    std::lock_guard guard(model.lock());
    blocks.restore_scrollback_blocks(records);
    if (scrollback.is_alt_screen_active) model.enter_alt_screen(false);
    listener.wake();
  }
  if (views.update_input) views.update_input();
  if (!forward_events) {
    std::lock_guard guard(model.lock());
    model.set_forwards_shared_session_events(false);
  }
  // The result holds a plain pointer to the model, so the model must outlive it.
  ViewerProcessing processing{model::ansi::Processor(), &model, listener, forward_events};
  if (views.update_terminal) views.update_terminal();
  return processing;
}

}  // namespace kivo::terminal::shared_session::viewer
