// The terminal view's reactions that belong to sharing its session: ending the sharer state,
// the header widget, copying the link and the inactivity signals.
#include <mutex>

#include "log.h"
#include "terminal/view/terminal_view.h"
#include "workspace/toast_stack.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {
auto logger() { return log::get("kivo::terminal::view"); }
}  // namespace

// Resets the end time so that a repeated share does not carry the previous one's end into
// sharing_markers, which is built from the state and both times.
void TerminalView::begin_sharing(model::block::LocalDateTime at, ViewContext& cx) {
  sharing_state_ = SharingState::Active;
  sharing_started_ = at;
  sharing_ended_.reset();
  // Both hooks are optional, and unless both are set no timer is started here.
  if (sharing_.start_inactivity_timer && sharing_.inactivity_periods) {
    inactivity_timer_ = sharing_.start_inactivity_timer(sharing_.inactivity_periods());
  }
  cx.notify();
}

void TerminalView::on_user_interaction(ViewContext&) {
  // Without a channel there is nobody to tell, so the interaction goes unreported.
  if (!sharer_activity_) return;
  // Never waits: the receiving end is drained on this same thread.
  if (auto sent = sharer_activity_->try_send(SharerActivity{}); !sent) {
    // A full or closed channel costs only this one signal: it is logged and the interaction
    // carries on.
    logger()->warn("Failed to send sharer activity over activity_tx channel {}",
                   sent.error().kind == sync::SendError<SharerActivity>::Kind::Full ? "Full(..)" : "Disconnected(..)");
  }
}

void TerminalView::end_sharing_state(model::block::LocalDateTime ended_at, ViewContext& cx) {
  // The handle is dropped whatever the state, but the timer is aborted only if the share was still
  // active.
  if (sharing_state_ == SharingState::Active && inactivity_timer_) inactivity_timer_->abort();
  inactivity_timer_.reset();
  sharing_state_ = SharingState::Ended;
  sharing_ended_ = ended_at;
  // The input follows the role the model now holds: only a reader may not type.
  bool editable = true;
  if (session_.model) {
    // The lock covers just this read. It is released at the end of the block, before the input and
    // the widgets are updated.
    std::lock_guard guard(session_.model->lock());
    editable = session_.model->shared_session_status() != model::SharedSessionStatus::ActiveReader;
  }
  cx.app.update_view(input_, [&](Input& input, ViewContext& icx) { input.set_editable(editable, icx); });
  for (const auto& widget : shared_session_views_) {
    cx.app.update_view(widget, [](SharedSessionView&, ViewContext& wcx) { wcx.notify(); });
  }
  cx.notify();
}

void TerminalView::update_shared_session_widget(ViewContext& cx) {
  // Once the share has ended there is nothing more to refresh, as end_sharing_state has already
  // notified these widgets.
  if (sharing_state_ == SharingState::Ended) return;
  for (const auto& widget : shared_session_views_) {
    cx.app.update_view(widget, [](SharedSessionView&, ViewContext& wcx) { wcx.notify(); });
  }
}

void TerminalView::copy_shared_session_link(ViewContext& cx) {
  const std::optional<std::string> id = sharing_.session_id ? sharing_.session_id(cx.app, cx.view_id()) : std::nullopt;
  // With no session id nothing is copied, and neither the toast nor the telemetry claims
  // otherwise.
  if (!id) return;
  if (sharing_.write_to_clipboard && sharing_.web_link) sharing_.write_to_clipboard(cx.app, sharing_.web_link(*id));
  show_toast("Sharing link copied", cx);
  if (sharing_.send_telemetry) sharing_.send_telemetry("Copied Shared Session Link");
}

void TerminalView::on_sharing_inactivity(InactivitySignal signal, ViewContext& cx) {
  // Drops a signal that arrives late. Without this, a Restart after the end would start a timer
  // for a share that is over.
  if (sharing_state_ != SharingState::Active) return;
  inactivity_warning_ = false;
  cx.notify();
  switch (signal) {
    case InactivitySignal::End:
      // End and Stop both go through the stop_sharing hook and differ in the reason, the confirmed
      // flag and the toast. Neither sets sharing_state_ here; end_sharing_state does that.
      stop_sharing(InactivityReason::SessionEnded, true);
      show_toast("Sharing ended due to inactivity", cx);
      break;
    case InactivitySignal::Stop: stop_sharing(InactivityReason::SharingStopped, false); break;
    case InactivitySignal::Restart:
      // The old timer is aborted before a new one starts, so two never count down for the same
      // share.
      if (inactivity_timer_) inactivity_timer_->abort();
      inactivity_timer_.reset();
      if (sharing_.start_inactivity_timer && sharing_.inactivity_periods) {
        inactivity_timer_ = sharing_.start_inactivity_timer(sharing_.inactivity_periods());
      }
      break;
  }
}

void TerminalView::show_sharer_inactivity_warning(std::chrono::nanoseconds countdown, InactivityAnswer on_answer,
                                                  ViewContext& cx) {
  using shared_session::sharer::SharerInactivityModal;
  using shared_session::sharer::SharerInactivityModalEvent;
  inactivity_warning_ = true;
  // A second call while the warning is open replaces the answer, so only the latest callback will
  // hear from the modal.
  inactivity_answer_ = std::move(on_answer);
  // The modal and its subscription are made together, once per opening. Reusing them keeps one
  // click from being answered twice.
  if (!inactivity_modal_) {
    inactivity_modal_ = cx.app.add_view<SharerInactivityModal>(window_, [](ViewContext& mcx) { return SharerInactivityModal(mcx); });
    cx.subscribe_to<TerminalView, SharerInactivityModalEvent>(
        inactivity_modal_->id(), [](TerminalView& view, const SharerInactivityModalEvent& answer, ViewContext& vcx) {
          if (!view.inactivity_modal_) return;
          // Taken before the close, which forgets it.
          auto on_answer = std::move(view.inactivity_answer_);
          // Closing comes before the callback, so a callback that opens a new warning does not
          // have it closed again straight away.
          view.close_sharer_inactivity_warning(vcx);
          if (on_answer) on_answer(answer, vcx);
        });
  }
  update_inactivity_countdown(countdown, cx);
  cx.focus(inactivity_modal_->id());
  cx.notify();
}

void TerminalView::update_inactivity_countdown(std::chrono::nanoseconds remaining, ViewContext& cx) {
  // A countdown tick may arrive after the warning was closed; it is ignored.
  if (!inactivity_modal_) return;
  cx.app.update_view(*inactivity_modal_, [remaining](shared_session::sharer::SharerInactivityModal& modal, ViewContext& mcx) {
    modal.set_remaining(remaining, mcx);
  });
}

void TerminalView::close_sharer_inactivity_warning(ViewContext& cx) {
  inactivity_warning_ = false;
  // The answer is forgotten without being called, even when no modal is open. The modal's own
  // handler moves it out first because it still needs it.
  inactivity_answer_ = nullptr;
  if (!inactivity_modal_) return;
  // Must be asked while the modal still exists, since its id is gone after the reset. Focus
  // returns to the input's editor only if the modal held it, so a user who moved elsewhere is not
  // pulled back.
  const bool had_focus = cx.app.view_contains_focus(window_, inactivity_modal_->id());
  inactivity_modal_.reset();
  if (had_focus) cx.focus(cx.app.read_view(input_).editor().id());
  cx.notify();
}

void TerminalView::stop_sharing(InactivityReason reason, bool confirmed) {
  // Only passes the request to the hook; the view's own sharing fields are left as they are.
  if (sharing_.stop_sharing) sharing_.stop_sharing(reason, confirmed);
  if (sharing_.send_telemetry) sharing_.send_telemetry("Stopped Sharing Current Session");
}

void TerminalView::open_share_session_modal(terminal_view_event::ShareSessionSource source, ViewContext& cx) {
  // The menu names the block it was opened on; the dialog may start the share there.
  share_from_block_.reset();
  if (source == terminal_view_event::ShareSessionSource::BlocklistContextMenu && !selected_blocks_.empty()) {
    // Takes the end of the last selected range: with blocks 2 to 4 and then 7 to 9 selected, that
    // is 9. From any other source the value stays empty, so an earlier choice is not reused.
    share_from_block_ = selected_blocks_.back().last.value;
  }
  close_context_menu(cx);
  request_pane_action(terminal_view_event::PaneActionKind::ShareSession, cx);
}

void TerminalView::show_toast(std::string text, ViewContext& cx) {
  // The window's workspace shows it with its other toasts.
  workspace::ToastStack::post(cx.app, cx.window_id(), workspace::Toast{std::move(text)});
}

std::vector<SharingMarker> TerminalView::sharing_markers() const {
  // The qualifier is needed: inside the class the plain name would find this member, not the free
  // function.
  return view::sharing_markers(sharing_state_, sharing_started_, sharing_ended_);
}

}  // namespace kivo::terminal::view
