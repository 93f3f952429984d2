// The terminal view's sharing reactions: the link, the inactivity signals and warning, and the end
// of a share.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/posted_toasts.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;
using model::block::LocalDateTime;
using shared_session::sharer::SharerInactivityModalAction;
using shared_session::sharer::SharerInactivityModalEvent;
using testing::AppContext;
using testing::SharedSessionStatus;
using testing::ViewContext;
using testing::ViewSession;

// What the view asked of the world outside it.
struct Outside {
  // The service below reads this field at each call, so a test can start with no id and set one
  // later without rebuilding the view.
  std::optional<std::string> session_id;
  std::vector<std::string> clipboard;
  std::vector<std::string> telemetry;
  std::vector<std::pair<InactivityReason, bool>> stops;
  std::vector<std::shared_ptr<std::atomic<bool>>> timers;  // each armed timer's abort flag

  // The lambdas capture this object's address, so it must stay in place and outlive the view that
  // holds them. The tests declare it before the ViewSession, which is therefore destroyed first.
  SharingServices services() {
    return SharingServices{
        .session_id = [this](const AppContext&, kivoui::EntityId) { return session_id; },
        .web_link = [](std::string_view id) { return "https://app.kivo.dev/session/" + std::string(id); },
        .write_to_clipboard = [this](AppContext&, std::string text) { clipboard.push_back(std::move(text)); },
        .send_telemetry = [this](std::string_view event) { telemetry.emplace_back(event); },
        .stop_sharing = [this](InactivityReason reason, bool confirmed) { stops.emplace_back(reason, confirmed); },
        .start_inactivity_timer =
            [this](const InactivityPeriods&) {
              // No real timer runs here; the tests send the inactivity signals by hand. The handle
              // shares its abort flag with the list, so a test sees a timer being aborted as its
              // flag turning true.
              timers.push_back(std::make_shared<std::atomic<bool>>(false));
              // The flag is pushed before the id is taken from the list's size, so the first timer
              // gets id 1, not 0.
              return kivoui::core::TaskHandle(static_cast<kivoui::TaskId>(timers.size()), timers.back());
            },
        .inactivity_periods = [] { return InactivityPeriods{}; },
    };
  }
};

TEST(TerminalViewSharing, TheLinkIsCopiedOnlyForASharedOrViewedSession) {
  Outside outside;
  ViewSession f(SharedSessionStatus::NotShared, outside.services());
  auto toasts = f.t.update([](AppContext& cx) { return ::kivo::test::PostedToasts(cx); });
  // Without a session id the request does nothing at all: no clipboard write and no toast.
  f.with_view([](TerminalView& v, ViewContext& cx) { v.copy_shared_session_link(cx); });
  EXPECT_TRUE(outside.clipboard.empty());
  EXPECT_TRUE(toasts.messages->empty());

  outside.session_id = "s-42";
  f.with_view([](TerminalView& v, ViewContext& cx) { v.copy_shared_session_link(cx); });
  EXPECT_EQ(outside.clipboard, std::vector<std::string>{"https://app.kivo.dev/session/s-42"});
  EXPECT_EQ(*toasts.messages, std::vector<std::string>{"Sharing link copied"});
  EXPECT_EQ(outside.telemetry, std::vector<std::string>{"Copied Shared Session Link"});
}

TEST(TerminalViewSharing, InactivitySignalsReachOnlyTheActiveSharer) {
  Outside outside;
  ViewSession f(SharedSessionStatus::ActiveSharer, outside.services());
  auto toasts = f.t.update([](AppContext& cx) { return ::kivo::test::PostedToasts(cx); });
  const auto signal = [&](InactivitySignal s) {
    f.with_view([&](TerminalView& v, ViewContext& cx) {
      // The warning is raised before each signal, so finding it lowered afterwards shows that this
      // signal cleared it.
      v.set_inactivity_warning(true);
      v.on_sharing_inactivity(s, cx);
    });
  };
  const auto warned = [&] { return f.read_view([](const TerminalView& v, auto&) { return v.inactivity_warning(); }); };
  // The session status alone is not enough: until begin_sharing has run, even End stops nothing
  // and leaves the warning up.
  signal(InactivitySignal::End);  // not sharing (a viewer's view looks the same)
  EXPECT_TRUE(outside.stops.empty());
  EXPECT_TRUE(warned());

  // Starting the share arms the first timer. Restart then aborts that one, arms a second and
  // clears the warning, so exactly one of the two flags stays false.
  f.with_view([](TerminalView& v, ViewContext& cx) { v.begin_sharing(LocalDateTime::now(), cx); });
  ASSERT_EQ(outside.timers.size(), 1u);
  signal(InactivitySignal::Restart);
  ASSERT_EQ(outside.timers.size(), 2u);
  EXPECT_TRUE(*outside.timers[0]);
  EXPECT_FALSE(*outside.timers[1]);
  EXPECT_FALSE(warned());

  // The stop_sharing service here only records its arguments, so the view is still sharing after
  // Stop, and the End that follows gets through too. Stop passes false and posts no toast; End
  // passes true and posts the only one. Both send the same telemetry event.
  signal(InactivitySignal::Stop);
  EXPECT_TRUE(toasts.messages->empty());
  signal(InactivitySignal::End);
  EXPECT_EQ(outside.stops, (std::vector<std::pair<InactivityReason, bool>>{{InactivityReason::SharingStopped, false},
                                                                          {InactivityReason::SessionEnded, true}}));
  EXPECT_EQ(outside.telemetry,
            (std::vector<std::string>{"Stopped Sharing Current Session", "Stopped Sharing Current Session"}));
  EXPECT_EQ(*toasts.messages, std::vector<std::string>{"Sharing ended due to inactivity"});
}

TEST(TerminalViewSharing, EndingAShareStopsTheTimerLeavesTwoInactiveMarkersAndFollowsTheModelsRole) {
  // The share ends the same way in both rounds; only the role differs. An active sharer gets an
  // editable input back, while an active reader's input stays read-only.
  for (const auto& [status, editable] : {std::pair{SharedSessionStatus::ActiveSharer, true},
                                        std::pair{SharedSessionStatus::ActiveReader, false}}) {
    Outside outside;
    ViewSession f(status, outside.services());
    const LocalDateTime started = LocalDateTime::now();
    f.with_view([&](TerminalView& v, ViewContext& cx) {
      v.set_up_shared_session_views(cx);
      v.begin_sharing(started, cx);
    });
    EXPECT_EQ(f.read_view([](const TerminalView& v, auto&) { return v.sharing_markers().size(); }), 1u);
    f.with_view([](TerminalView& v, ViewContext& cx) { v.end_sharing_state(LocalDateTime::now(), cx); });
    // Still one timer, now aborted: ending the share must not arm another.
    ASSERT_EQ(outside.timers.size(), 1u);
    EXPECT_TRUE(*outside.timers[0]);
    const auto markers = f.read_view([](const TerminalView& v, auto&) { return v.sharing_markers(); });
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].label, SharingMarker::kStarted);
    EXPECT_EQ(markers[1].label, SharingMarker::kEnded);
    EXPECT_FALSE(markers[0].active || markers[1].active);
    EXPECT_EQ(f.read_view([](const TerminalView& v, const auto& cx) { return cx.read_view(v.input()).editable(); }),
              editable);
    // Once ended, inactivity means nothing.
    f.with_view([](TerminalView& v, ViewContext& cx) { v.on_sharing_inactivity(InactivitySignal::End, cx); });
    EXPECT_TRUE(outside.stops.empty());
  }
}

TEST(SharerInactivityModal, CountsDownInMinutesAndTwoDigitSeconds) {
  using shared_session::sharer::inactivity_countdown_text;
  // Seconds are padded with a zero to two digits and minutes are not: 125 is 2 times 60 plus 5, so
  // 2:05. Minutes do not roll over into hours, so 6000 seconds read 100:00.
  for (const auto& [seconds, shown] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {61, "1:01"}, {125, "2:05"}, {3600, "60:00"}, {6000, "100:00"}}) {
    EXPECT_EQ(inactivity_countdown_text(seconds), "Sharing will end in " + shown + " due to inactivity.");
  }
  // A fraction left shows as a whole second, so the sentence reads 0:00 only once time is up.
  using shared_session::sharer::shown_seconds;
  // Durations round up, so 1500ms gives 2 and a single nanosecond gives 1. A negative duration,
  // from an end time already passed, gives 0 rather than wrapping in the unsigned result.
  EXPECT_EQ(shown_seconds(1500ms), 2u);
  EXPECT_EQ(shown_seconds(1s), 1u);
  EXPECT_EQ(shown_seconds(1ns), 1u);
  EXPECT_EQ(shown_seconds(0ns), 0u);
  EXPECT_EQ(shown_seconds(-5ms), 0u);
}

TEST(TerminalViewSharing, TheInactivityWarningTakesTheFocusAndGivesOneAnswerPerOpening) {
  ViewSession f(SharedSessionStatus::ActiveSharer);
  std::vector<std::string> answers;
  const auto open = [&](std::chrono::nanoseconds countdown) {
    f.with_view([&](TerminalView& v, ViewContext& cx) {
      v.show_sharer_inactivity_warning(
          countdown,
          [&](const SharerInactivityModalEvent& answer, ViewContext&) {
            answers.push_back(std::holds_alternative<shared_session::sharer::inactivity_modal_event::StopSharing>(answer)
                                  ? "stop"
                                  : "continue");
          },
          cx);
    });
  };
  // Empty means that no warning is open, which differs from an open one showing 0. The
  // EXPECT_FALSE checks on this result test for the empty case, not for a zero count.
  const auto shown = [&] {
    return f.read_view([](const TerminalView& v, const auto& cx) -> std::optional<std::uint64_t> {
      if (!v.inactivity_modal()) return std::nullopt;
      return cx.read_view(cx.read_view(*v.inactivity_modal()).body()).remaining_seconds();
    });
  };
  const auto focused = [&] { return f.t.app->read([&](const auto& cx) { return cx.focused_view(f.window); }); };
  // Both answers come through the modal's own action, as its buttons dispatch it; a second
  // click before the warning closes is dropped.
  const auto click = [&](SharerInactivityModalAction::Kind kind) {
    f.t.update([&](AppContext& cx) {
      const auto& v = cx.read_view(*f.view);
      const auto modal = *v.inactivity_modal();
      // The chain runs from the terminal view through the modal to its body. It is built before
      // the first dispatch, so the second click is sent to the same ids even if the first has
      // already closed the warning.
      const std::vector<kivoui::EntityId> chain{f.view->id(), modal.id(), cx.read_view(modal).body().id()};
      EXPECT_TRUE(cx.dispatch_action_any(f.window, chain, SharerInactivityModalAction(kind)));
      // The result is ignored here because either outcome will do. What counts is that the answers
      // list grows by one, not two, for the pair of clicks.
      cx.dispatch_action_any(f.window, chain, SharerInactivityModalAction(kind));
    });
  };

  open(300s);
  EXPECT_EQ(shown(), std::optional<std::uint64_t>(300));
  EXPECT_TRUE(f.read_view([](const TerminalView& v, auto&) { return v.inactivity_warning(); }));
  const auto modal_id = f.read_view([](const TerminalView& v, auto&) { return v.inactivity_modal()->id(); });
  EXPECT_EQ(focused(), std::optional<kivoui::EntityId>(modal_id));
  // With 299.5 seconds left the text still reads 300, since a started second counts as whole; only
  // at exactly 299 seconds does it change.
  f.with_view([](TerminalView& v, ViewContext& cx) { v.update_inactivity_countdown(299500ms, cx); });
  EXPECT_EQ(shown(), std::optional<std::uint64_t>(300));
  f.with_view([](TerminalView& v, ViewContext& cx) { v.update_inactivity_countdown(299s, cx); });
  EXPECT_EQ(shown(), std::optional<std::uint64_t>(299));

  // One answer has three effects: the callback runs, the modal goes away and the warning flag is
  // cleared. The focus then moves to the input's editor, not to the terminal view itself.
  click(SharerInactivityModalAction::Kind::ContinueSharing);
  EXPECT_EQ(answers, std::vector<std::string>{"continue"});
  EXPECT_FALSE(shown());
  EXPECT_FALSE(f.read_view([](const TerminalView& v, auto&) { return v.inactivity_warning(); }));
  const auto editor_id =
      f.read_view([](const TerminalView& v, const auto& cx) { return cx.read_view(v.input()).editor().id(); });
  EXPECT_EQ(focused(), std::optional<kivoui::EntityId>(editor_id)) << "the input's editor takes the focus back";

  // Opened again, it answers again; a countdown of zero reads 0:00.
  open(0ns);
  // A zero countdown still opens the warning and waits for an answer; it does not stop the share
  // by itself.
  EXPECT_EQ(shown(), std::optional<std::uint64_t>(0));
  click(SharerInactivityModalAction::Kind::StopSharing);
  // Two openings with two clicks each give two answers in total. The second opening takes a fresh
  // answer, so the guard against a repeated click does not carry over from the first.
  EXPECT_EQ(answers, (std::vector<std::string>{"continue", "stop"}));
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace kivo::terminal::view
