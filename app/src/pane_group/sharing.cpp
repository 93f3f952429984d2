// The pane group's part in sharing a terminal pane's session: the share dialog it shows over its
// panes for one pane at a time, and stopping a pane's share.
#include "pane_group/pane_group.h"

#include "channel/state.h"
#include "core/app_context_impl.h"
#include "elements/stack/stack.h"
#include "log.h"
#include "pane_group/terminal_pane.h"
#include "presenter/presenter.h"
#include "terminal/shared_session/pane_share.h"
#include "terminal/view/terminal_view.h"
#include "workspace/toast_stack.h"

namespace kivo::pane_group {
namespace {

using kivoui::core::ViewContext;
namespace shared_session = terminal::shared_session;

auto logger() { return kivo::log::get("kivo::pane_group"); }

// Takes null so that callers can hand in the result of a lookup by id unchecked. Null, a pane of
// another kind and content that is not a `TerminalPane` all come back as null, which leaves
// callers a single test.
const TerminalPane* terminal_pane_of(const Pane* pane) {
  if (!pane || pane->id.pane_type != PaneType::Terminal) return nullptr;
  return dynamic_cast<const TerminalPane*>(pane->content.get());
}

}  // namespace

// Has to run before `share_session` or `share_block`, since both dereference the dialog handles
// made here without a check. Both dialogs are built once and reused: opening one later only
// updates its view.
void PaneGroup::add_sharing_children(ViewContext& cx) {
  share_session_modal_ = cx.app.add_view<shared_session::ShareSessionModal>(
      window_, [](ViewContext& mcx) { return shared_session::ShareSessionModal(mcx); });
  cx.subscribe_to<PaneGroup, shared_session::ShareSessionModalEvent>(
      share_session_modal_->id(),
      [](PaneGroup& group, const shared_session::ShareSessionModalEvent& event, ViewContext& gcx) {
        group.handle_share_session_modal_event(event, gcx);
      });
  namespace share_block = terminal::share_block_modal;
  share_block_modal_ = cx.app.add_view<share_block::ShareBlockModal>(window_, [](ViewContext& mcx) {
    return share_block::ShareBlockModal(share_block::share_block_api(kivo_core::channel::ChannelState::server_root_url()),
                                        mcx);
  });
  cx.subscribe_to<PaneGroup, share_block::ShareBlockModalEvent>(
      share_block_modal_->id(), [](PaneGroup& group, const share_block::ShareBlockModalEvent& event, ViewContext& gcx) {
        // A toast is only passed on to the window's stack: it leaves focus alone. The other events
        // of this dialog fall through and give focus back to the group.
        if (const auto* toast = std::get_if<share_block::share_block_modal_event::ShowToast>(&event)) {
          workspace::ToastStack::post(gcx.app, gcx.window_id(), workspace::Toast{toast->message});
          return;
        }
        group.focus(gcx);
        gcx.notify();
      });
}

// No pane is remembered for this dialog, unlike the session one: `with_sharing_modals` asks the
// view itself whether it is open. An id that names no terminal pane is ignored, and `block_index`
// goes to the dialog as given.
void PaneGroup::share_block(const PaneId& id, std::size_t block_index, ViewContext& cx) {
  const TerminalPane* terminal = terminal_pane_of(pane(id));
  if (!terminal) return;
  // Painted as the pane paints the block, in the theme and font it has now.
  auto params = cx.app.read_view(terminal->view()).render_params(cx.app);
  cx.app.update_view(*share_block_modal_, [&](terminal::share_block_modal::ShareBlockModal& modal, ViewContext& mcx) {
    modal.open(terminal->manager(), block_index, std::move(params), mcx);
  });
  cx.notify();
}

// `selected_block` may be absent and is passed on as it is. A call while the dialog is up for
// another pane reopens it for this one, because a single id is kept.
void PaneGroup::share_session(const PaneId& id, std::optional<std::size_t> selected_block, ViewContext& cx) {
  const TerminalPane* terminal = terminal_pane_of(pane(id));
  if (!terminal) {
    logger()->warn("Tried to open share session modal for non-existent terminal pane");
    return;
  }
  // Read at each opening, so the dialog works with the limit in force then.
  const std::uint64_t limit = shared_session::sharing_size_limit(shared_session::app_sharing_server());
  cx.app.update_view(*share_session_modal_, [&](shared_session::ShareSessionModal& modal, ViewContext& mcx) {
    modal.open(terminal->manager(), selected_block, limit, mcx);
  });
  // This id is what makes the dialog visible, as `with_sharing_modals` draws it while the id is
  // set. It is also how the event handler knows which pane to share, so it must be set whenever
  // the dialog is opened.
  share_session_modal_pane_ = id;
  cx.notify();
}

// Every event of this dialog closes it; only `Shared` goes on to start a share.
void PaneGroup::handle_share_session_modal_event(const shared_session::ShareSessionModalEvent& event, ViewContext& cx) {
  // Taking the id and clearing it in one step hides the dialog at the next render, whichever way
  // the handler returns below.
  const auto pane_id = std::exchange(share_session_modal_pane_, std::nullopt);
  // A second close after the first cleared the pane changes nothing.
  if (!pane_id) return;
  // Focus and redraw come before the event is examined, because a dialog closed without sharing
  // needs them just as much.
  focus(cx);
  cx.notify();
  const auto* shared = std::get_if<shared_session::share_modal_event::Shared>(&event);
  if (!shared) return;
  // Looked up afresh by id: a pointer kept since the dialog opened could dangle if the pane had
  // been closed meanwhile.
  const TerminalPane* terminal = terminal_pane_of(pane(*pane_id));
  // The pane closed while the dialog was open: there is nothing left to share.
  if (!terminal) return;
  shared_session::share_terminal_pane(cx.app, terminal->manager(), shared->scope, shared_session::app_sharing_server());
}

// Does not ask whether the pane is shared; `stop_all_sharing` filters for that before it calls
// here. The session ends with the reason that the sharer ended it.
void PaneGroup::stop_sharing(const PaneId& id, ViewContext& cx) {
  const TerminalPane* terminal = terminal_pane_of(pane(id));
  if (!terminal) return;
  cx.app.update_model(terminal->manager(),
                      [](terminal::local_tty::TerminalManager& manager, terminal::local_tty::TerminalManager::Context& mcx) {
                        manager.stop_sharing(shared_session::protocol::EndSessionReason::EndedBySharer, mcx);
                      });
  cx.notify();
}

// The ids are gathered first and the shares stopped afterwards, so that `panes_` is not being
// iterated while `stop_sharing` updates the terminal managers.
void PaneGroup::stop_all_sharing(ViewContext& cx) {
  std::vector<PaneId> shared;
  for (const auto& [id, pane] : panes_)
    if (pane.content->shares_session(cx.app)) shared.push_back(id);
  for (const auto& id : shared) stop_sharing(id, cx);
}

// Takes ownership of `content` and returns it untouched when neither dialog is up, so the usual
// render gets no extra stack.
kivoui::elements::ElementPtr PaneGroup::with_sharing_modals(kivoui::elements::ElementPtr content,
                                                           const kivoui::core::AppContext& app) const {
  // The handle is empty until `add_sharing_children` has run, hence the test before the view is
  // read.
  const bool block_modal = share_block_modal_ && app.read_view(*share_block_modal_).is_open();
  if (!share_session_modal_pane_ && !block_modal) return content;
  kivoui::elements::Stack stack;
  stack.child(std::move(content));
  // The order of the children matters: the panes go in first, then the session dialog, then the
  // block dialog, each laid over those before it.
  if (share_session_modal_pane_) stack.child(std::make_unique<kivoui::presenter::ChildView>(share_session_modal_->id()));
  if (block_modal) stack.child(std::make_unique<kivoui::presenter::ChildView>(share_block_modal_->id()));
  return stack.finish();
}

}  // namespace kivo::pane_group
