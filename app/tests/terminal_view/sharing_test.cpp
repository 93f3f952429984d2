// The terminal view's sharing reactions: the link, the inactivity signals and the end of a share.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using model::block::LocalDateTime;
using testing::SharedSessionStatus;
using testing::ViewContext;
using testing::ViewSession;

// What the view asked of the world outside it.
struct Outside {
  std::optional<std::string> session_id;
  std::vector<std::string> clipboard;
  std::vector<std::string> telemetry;
  std::vector<std::pair<InactivityReason, bool>> stops;
  std::vector<std::shared_ptr<std::atomic<bool>>> timers;  // each armed timer's abort flag

  SharingServices services() {
    return SharingServices{
        .session_id = [this] { return session_id; },
        .web_link = [](std::string_view id) { return "https://app.kivo.dev/session/" + std::string(id); },
        .write_to_clipboard = [this](std::string text) { clipboard.push_back(std::move(text)); },
        .send_telemetry = [this](std::string_view event) { telemetry.emplace_back(event); },
        .stop_sharing = [this](InactivityReason reason, bool confirmed) { stops.emplace_back(reason, confirmed); },
        .start_inactivity_timer =
            [this](const InactivityPeriods&) {
              timers.push_back(std::make_shared<std::atomic<bool>>(false));
              return kivoui::core::TaskHandle(static_cast<kivoui::TaskId>(timers.size()), timers.back());
            },
        .inactivity_periods = [] { return InactivityPeriods{}; },
    };
  }
};

TEST(TerminalViewSharing, TheLinkIsCopiedOnlyForASharedOrViewedSession) {
  Outside outside;
  ViewSession f(SharedSessionStatus::NotShared, outside.services());
  f.with_view([](TerminalView& v, ViewContext& cx) { v.copy_shared_session_link(cx); });
  EXPECT_TRUE(outside.clipboard.empty());
  EXPECT_TRUE(f.read_view([](const TerminalView& v, auto&) { return v.toasts(); }).empty());

  outside.session_id = "s-42";
  f.with_view([](TerminalView& v, ViewContext& cx) { v.copy_shared_session_link(cx); });
  EXPECT_EQ(outside.clipboard, std::vector<std::string>{"https://app.kivo.dev/session/s-42"});
  EXPECT_EQ(f.read_view([](const TerminalView& v, auto&) { return v.toasts(); }),
            std::vector<std::string>{"Sharing link copied"});
  EXPECT_EQ(outside.telemetry, std::vector<std::string>{"Copied Shared Session Link"});
}

TEST(TerminalViewSharing, InactivitySignalsReachOnlyTheActiveSharer) {
  Outside outside;
  ViewSession f(SharedSessionStatus::ActiveSharer, outside.services());
  const auto signal = [&](InactivitySignal s) {
    f.with_view([&](TerminalView& v, ViewContext& cx) {
      v.set_inactivity_warning(true);
      v.on_sharing_inactivity(s, cx);
    });
  };
  const auto warned = [&] { return f.read_view([](const TerminalView& v, auto&) { return v.inactivity_warning(); }); };
  signal(InactivitySignal::End);  // not sharing (a viewer's view looks the same)
  EXPECT_TRUE(outside.stops.empty());
  EXPECT_TRUE(warned());

  f.with_view([](TerminalView& v, ViewContext& cx) { v.begin_sharing(LocalDateTime::now(), cx); });
  ASSERT_EQ(outside.timers.size(), 1u);
  signal(InactivitySignal::Restart);
  ASSERT_EQ(outside.timers.size(), 2u);
  EXPECT_TRUE(*outside.timers[0]);
  EXPECT_FALSE(*outside.timers[1]);
  EXPECT_FALSE(warned());

  signal(InactivitySignal::Stop);
  EXPECT_TRUE(f.read_view([](const TerminalView& v, auto&) { return v.toasts(); }).empty());
  signal(InactivitySignal::End);
  EXPECT_EQ(outside.stops, (std::vector<std::pair<InactivityReason, bool>>{{InactivityReason::SharingStopped, false},
                                                                          {InactivityReason::SessionEnded, true}}));
  EXPECT_EQ(outside.telemetry,
            (std::vector<std::string>{"Stopped Sharing Current Session", "Stopped Sharing Current Session"}));
  EXPECT_EQ(f.read_view([](const TerminalView& v, auto&) { return v.toasts(); }),
            std::vector<std::string>{"Sharing ended due to inactivity"});
}

TEST(TerminalViewSharing, EndingAShareStopsTheTimerLeavesTwoInactiveMarkersAndFollowsTheModelsRole) {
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

}  // namespace
}  // namespace kivo::terminal::view
