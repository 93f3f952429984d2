// The sharer's inactivity timing: after a quiet while the viewers lose their editing rights,
// later the sharer is asked whether they are still there, and when the countdown of that
// question runs out the sharing ends. Every wait is a timer on the UI thread's timer heap.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <variant>

#include "core/app_context.h"
#include "core/executor.h"
#include "settings/shared_session_settings.h"

namespace kivo::terminal::shared_session::sharer {

namespace inactivity_event {
// The first stage: editing rights go.
struct RevokeRoles {};
// The second stage: the warning opens with `countdown` left before the end.
struct ShowWarning {
  std::chrono::nanoseconds countdown{0};
};
// One second of the countdown passed; `remaining` is what is left.
struct CountdownTick {
  std::chrono::nanoseconds remaining{0};
};
// The countdown ran out: the sharing ends.
struct End {};
// The sharer answered the warning with "stop sharing".
struct StopSharing {};
}  // namespace inactivity_event
using InactivityEvent = std::variant<inactivity_event::RevokeRoles, inactivity_event::ShowWarning,
                                     inactivity_event::CountdownTick, inactivity_event::End,
                                     inactivity_event::StopSharing>;

// The stages from the shared-session settings singleton; the defaults without it.
settings::InactivityStages current_inactivity_stages(const kivoui::core::AppContext& app);

enum class InactivityStage : std::uint8_t { Idle, WaitingToRevoke, WaitingToWarn, WarningOpen, Ended };

class InactivityTimer {
 public:
  using Context = kivoui::core::ModelContext<InactivityTimer>;
  using Stages = settings::InactivityStages;

  // `stages` is read at the start of each stage, so a changed period counts from the next one;
  // by default the shared-session settings' periods.
  explicit InactivityTimer(std::function<Stages(const kivoui::core::AppContext&)> stages = current_inactivity_stages)
      : stages_(std::move(stages)) {}

  // Starts the first stage afresh, cancelling whichever stage waits; nothing while the warning
  // is open or once the timing ended.
  void restart(Context& cx);
  // The sharer answered the warning with "continue": the timing starts over.
  void continue_sharing(Context& cx);
  // The sharer answered the warning with "stop sharing": the timing ends and says so.
  void stop_sharing(Context& cx);
  // No stage runs any more (the sharing stopped).
  void stop();

  InactivityStage stage() const { return stage_; }
  bool warning_open() const { return stage_ == InactivityStage::WarningOpen; }
  std::chrono::nanoseconds remaining() const { return remaining_; }

 private:
  void on_revoke(Context& cx);
  void on_warn(Context& cx);
  void tick(Context& cx);

  std::function<Stages(const kivoui::core::AppContext&)> stages_;
  InactivityStage stage_ = InactivityStage::Idle;
  std::chrono::nanoseconds remaining_{0};
  kivoui::core::TimerHandle timer_;
};

}  // namespace kivo::terminal::shared_session::sharer
