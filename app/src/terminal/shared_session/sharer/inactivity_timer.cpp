/*
 * Runs the idle timing as a state machine over stage_, with one timer handle for all its waits.
 * restart arms the first wait, on_revoke the second, on_warn opens the warning, and tick re-arms
 * itself until remaining_ is used up. Timer callbacks check the stage before acting, so a late one
 * changes nothing. Subscribers follow it through the emitted events.
 */
#include "terminal/shared_session/sharer/inactivity_timer.h"

#include "terminal/shared_session/network/model_timer.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

constexpr std::chrono::nanoseconds countdown_step = std::chrono::seconds(1);

kivoui::Duration wait_of(std::chrono::nanoseconds period) {
  return std::chrono::duration_cast<kivoui::Duration>(period);
}

}  // namespace

void InactivityTimer::restart(Context& cx) {
  // Once the warning is open, fresh activity does not dismiss it; an explicit answer is needed.
  if (stage_ == InactivityStage::WarningOpen || stage_ == InactivityStage::Ended) return;
  stage_ = InactivityStage::WaitingToRevoke;
  // Replacing the handle cancels the stage that waited.
  timer_ = network::run_after(cx, wait_of(stages_(cx.app).revoke), [](InactivityTimer& t, Context& tc) { t.on_revoke(tc); });
}

void InactivityTimer::continue_sharing(Context& cx) {
  if (stage_ != InactivityStage::WarningOpen) return;
  // Leaving WarningOpen first is what lets restart get past its own guard.
  stage_ = InactivityStage::Idle;
  restart(cx);
}

void InactivityTimer::stop_sharing(Context& cx) {
  if (stage_ != InactivityStage::WarningOpen) return;
  // The timer is ended before the event goes out, so subscribers already see the Ended stage.
  stop();
  cx.emit(InactivityEvent{inactivity_event::StopSharing{}});
}

void InactivityTimer::stop() {
  timer_.cancel();
  stage_ = InactivityStage::Ended;
}

void InactivityTimer::on_revoke(Context& cx) {
  if (stage_ != InactivityStage::WaitingToRevoke) return;
  stage_ = InactivityStage::WaitingToWarn;
  timer_ = network::run_after(cx, wait_of(stages_(cx.app).warn), [](InactivityTimer& t, Context& tc) { t.on_warn(tc); });
  cx.emit(InactivityEvent{inactivity_event::RevokeRoles{}});
}

void InactivityTimer::on_warn(Context& cx) {
  if (stage_ != InactivityStage::WaitingToWarn) return;
  stage_ = InactivityStage::WarningOpen;
  remaining_ = stages_(cx.app).countdown;
  // Sent before the first tick, because a countdown of zero makes tick emit End straight away.
  cx.emit(InactivityEvent{inactivity_event::ShowWarning{remaining_}});
  tick(cx);
}

// With 2.5 s left the steps are 1 s, 1 s and 0.5 s, reporting 1.5 s, 0.5 s and 0; the next call
// then emits End.
void InactivityTimer::tick(Context& cx) {
  if (stage_ != InactivityStage::WarningOpen) return;
  if (remaining_ <= std::chrono::nanoseconds{0}) {
    stage_ = InactivityStage::Ended;
    cx.emit(InactivityEvent{inactivity_event::End{}});
    return;
  }
  // A fraction of a second left is waited out whole, in one last step.
  const auto step = std::min(remaining_, countdown_step);
  timer_ = network::run_after(cx, wait_of(step), [step](InactivityTimer& t, Context& tc) {
    if (t.stage_ != InactivityStage::WarningOpen) return;
    t.remaining_ -= step;
    tc.emit(InactivityEvent{inactivity_event::CountdownTick{t.remaining_}});
    t.tick(tc);
  });
}

settings::InactivityStages current_inactivity_stages(const kivoui::core::AppContext& app) {
  using settings::SharedSessionSettings;
  if (app.has_singleton_model<SharedSessionSettings>()) {
    return settings::inactivity_stages(app.read_model(app.get_singleton_model<SharedSessionSettings>()));
  }
  return settings::inactivity_stages(SharedSessionSettings{});
}

}  // namespace kivo::terminal::shared_session::sharer
