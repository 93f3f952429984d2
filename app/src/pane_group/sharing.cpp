// The pane group's part in sharing a terminal pane's session: the share dialog it shows over its
// panes for one pane at a time, and stopping a pane's share.
#include "pane_group/pane_group.h"

#include "core/app_context_impl.h"
#include "elements/stack/stack.h"
#include "log.h"
#include "pane_group/terminal_pane.h"
#include "presenter/presenter.h"
#include "terminal/shared_session/pane_share.h"

namespace kivo::pane_group {
namespace {

using kivoui::core::ViewContext;
namespace shared_session = terminal::shared_session;

auto logger() { return kivo::log::get("kivo::pane_group"); }

const TerminalPane* terminal_pane_of(const Pane* pane) {
  if (!pane || pane->id.pane_type != PaneType::Terminal) return nullptr;
  return dynamic_cast<const TerminalPane*>(pane->content.get());
}

}  // namespace

void PaneGroup::add_sharing_children(ViewContext& cx) {
  share_session_modal_ = cx.app.add_view<shared_session::ShareSessionModal>(
      window_, [](ViewContext& mcx) { return shared_session::ShareSessionModal(mcx); });
  cx.subscribe_to<PaneGroup, shared_session::ShareSessionModalEvent>(
      share_session_modal_->id(),
      [](PaneGroup& group, const shared_session::ShareSessionModalEvent& event, ViewContext& gcx) {
        group.handle_share_session_modal_event(event, gcx);
      });
}

void PaneGroup::share_session(const PaneId& id, std::optional<std::size_t> selected_block, ViewContext& cx) {
  const TerminalPane* terminal = terminal_pane_of(pane(id));
  if (!terminal) {
    logger()->warn("Tried to open share session modal for non-existent terminal pane");
    return;
  }
  const std::uint64_t limit = shared_session::sharing_size_limit(shared_session::app_sharing_server());
  cx.app.update_view(*share_session_modal_, [&](shared_session::ShareSessionModal& modal, ViewContext& mcx) {
    modal.open(terminal->manager(), selected_block, limit, mcx);
  });
  share_session_modal_pane_ = id;
  cx.notify();
}

void PaneGroup::handle_share_session_modal_event(const shared_session::ShareSessionModalEvent& event, ViewContext& cx) {
  const auto pane_id = std::exchange(share_session_modal_pane_, std::nullopt);
  // A second close after the first cleared the pane changes nothing.
  if (!pane_id) return;
  focus(cx);
  cx.notify();
  const auto* shared = std::get_if<shared_session::share_modal_event::Shared>(&event);
  if (!shared) return;
  const TerminalPane* terminal = terminal_pane_of(pane(*pane_id));
  // The pane closed while the dialog was open: there is nothing left to share.
  if (!terminal) return;
  shared_session::share_terminal_pane(cx.app, terminal->manager(), shared->scope, shared_session::app_sharing_server());
}

void PaneGroup::stop_sharing(const PaneId& id, ViewContext& cx) {
  const TerminalPane* terminal = terminal_pane_of(pane(id));
  if (!terminal) return;
  cx.app.update_model(terminal->manager(),
                      [](terminal::local_tty::TerminalManager& manager, terminal::local_tty::TerminalManager::Context& mcx) {
                        manager.stop_sharing(shared_session::protocol::EndSessionReason::EndedBySharer, mcx);
                      });
  cx.notify();
}

kivoui::elements::ElementPtr PaneGroup::with_sharing_modals(kivoui::elements::ElementPtr content) const {
  if (!share_session_modal_pane_) return content;
  kivoui::elements::Stack stack;
  stack.child(std::move(content));
  stack.child(std::make_unique<kivoui::presenter::ChildView>(share_session_modal_->id()));
  return stack.finish();
}

}  // namespace kivo::pane_group
