// The terminal view, the agent action model and the shared-session model reacting to the events
// of other entities through the UI framework's subscriptions.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "ai/blocklist_action_model.h"
#include "log.h"
#include "terminal/shared_session/shared_session_model.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {
namespace {

using kivoui::core::AppContext;
using kivoui::EntityId;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
using kivoui::WindowId;
using kivoui::testing::TestApp;

// A window cannot be added without a root view. This one draws nothing; the terminal view under
// test is added to the same window separately.
class Root final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Root"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

// Records what it hears: the terminal view's events and its notifications.
struct Recorder {
  std::vector<TerminalViewEvent> events;
  int notifications = 0;
};

// The app is declared first and so outlives the handles. The terminal view's handle is optional
// because one test resets it to let the view go.
struct Fixture {
  TestApp t;
  WindowId window{};
  ViewHandle<Root> root;
  std::optional<ViewHandle<TerminalView>> view;
  std::optional<ModelHandle<Recorder>> recorder;

  explicit Fixture(TerminalViewOptions options = {.file_upload_enabled = true}) {
    t.update([&](AppContext& cx) {
      auto [w, r] = cx.add_window<Root>({}, [](ViewContext&) { return Root{}; });
      window = w;
      root = std::move(r);
      view = cx.add_view<TerminalView>(window, [&](ViewContext& vc) { return TerminalView(std::move(options), vc); });
      EntityId view_id = view->id();
      // Created in the same update as the view, so the recorder is subscribed before any test can
      // cause an event.
      recorder = cx.add_model<Recorder>([&](ModelContext<Recorder>& mc) {
        // The terminal view is an emitter like any other entity of the id space.
        mc.subscribe<TerminalViewEvent>(ModelHandle<TerminalView>::create(cx.ref_counts(), view_id),
                                        [](Recorder& r, const TerminalViewEvent& e, auto&) { r.events.push_back(e); });
        // Notifications, the requests to render again, are counted apart from the events, so a
        // test can tell a redraw from an emitted event.
        mc.observe(view_id, [](Recorder& r, EntityId, auto&) { ++r.notifications; });
        return Recorder{};
      });
    });
  }

  // Read between updates; the references stay valid until the next update.
  const TerminalView& terminal() {
    // The return type is spelled out because a lambda without it would return a copy, and the
    // reference handed on would dangle.
    return t.app->read([&](const AppContext& cx) -> const TerminalView& { return cx.read_view(*view); });
  }
  const Recorder& recorded() {
    return t.app->read([&](const AppContext& cx) -> const Recorder& { return cx.read_model(*recorder); });
  }

  // C is deduced from the handle alone, so a call can pass Started{7} and have it converted to the
  // view's Event type. The update is the outermost one, so the subscribers have already reacted
  // when emit returns.
  template <class C>
  void emit(const ViewHandle<C>& child, typename C::Event event) {
    t.update([&](AppContext& cx) {
      cx.update_view(child, [&](C& c, ViewContext& vc) { c.emit(std::move(event), vc); });
    });
  }
};

TEST(TerminalViewSubscriptions, ABannerCloseClearsOnlyItsFlagAndRendersAgainWhenTheUpdateEnds) {
  Fixture f;
  // Both banners are shown first, so that closing one can be seen to leave the other's flag alone.
  f.t.update([&](AppContext& cx) {
    cx.update_view(*f.view, [](TerminalView& v, ViewContext& vc) {
      v.show_incompatible_configuration_banner(vc);
      v.show_completions_not_working_banner(vc);
    });
  });
  // A baseline, as the setup may have notified already. The checks below count from here.
  int before = f.recorded().notifications;

  // Opening the link is not a close: the flag stays set and no render is asked for.
  f.emit(f.terminal().incompatible_configuration_banner(), InlineBannerEvent::OpenLink);
  EXPECT_TRUE(f.terminal().incompatible_configuration_banner_shown());
  EXPECT_EQ(f.recorded().notifications, before);

  auto banner = f.terminal().incompatible_configuration_banner();
  // Written out instead of calling emit, because the check has to sit inside the update, between
  // the emission and the flush.
  f.t.update([&](AppContext& cx) {
    cx.update_view(banner, [](InlineBanner& b, ViewContext& vc) { b.emit(InlineBannerEvent::Close, vc); });
    // Queued, not yet delivered: the reaction runs when the outermost update flushes.
    EXPECT_TRUE(cx.read_view(*f.view).incompatible_configuration_banner_shown());
  });
  EXPECT_FALSE(f.terminal().incompatible_configuration_banner_shown());
  EXPECT_TRUE(f.terminal().completions_not_working_banner_shown());
  // One close gives exactly one more notification, and the second close below brings it to before
  // + 2.
  EXPECT_EQ(f.recorded().notifications, before + 1);

  f.emit(f.terminal().completions_not_working_banner(), InlineBannerEvent::Close);
  EXPECT_FALSE(f.terminal().completions_not_working_banner_shown());
  EXPECT_EQ(f.recorded().notifications, before + 2);
}

TEST(TerminalViewSubscriptions, UploadEventsComeBackAsTerminalViewEventsWithTheSameValues) {
  Fixture f;
  // A copy of the handle, since references obtained through terminal() last only until the next
  // update.
  auto upload = *f.terminal().file_upload_view();
  // The ids 7, 8 and 9 differ so that a value carried over from another event would show.
  f.emit(upload, ssh_upload_event::Started{7});
  f.emit(upload, ssh_upload_event::Failed{"permission denied", 8});
  f.emit(upload, ssh_upload_event::Finished{9});

  const auto& events = f.recorded().events;
  // Stops before the indexing below. std::get throws on the wrong alternative, so the reads also
  // check the order of the events.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<terminal_view_event::FileUploadStarted>(events[0]).id, 7u);
  EXPECT_EQ(std::get<terminal_view_event::FileUploadFailed>(events[1]).message, "permission denied");
  EXPECT_EQ(std::get<terminal_view_event::FileUploadFailed>(events[1]).id, 8u);
  EXPECT_EQ(std::get<terminal_view_event::FileUploadFinished>(events[2]).id, 9u);

  // Without drag and drop the upload view exists, and the terminal view does not hear it.
  Fixture without({.file_upload_enabled = false});
  ASSERT_TRUE(without.terminal().file_upload_view().has_value());
  without.emit(*without.terminal().file_upload_view(), ssh_upload_event::Started{1});
  EXPECT_TRUE(without.recorded().events.empty());
}

TEST(TerminalViewSubscriptions, ChildEventsReachTheHandlerOfTheirChild) {
  Fixture f;
  // The onboarding block, the shared-session views, the SSH error block and the block list views
  // are made on request, so they have to exist before their handles are taken.
  f.t.update([&](AppContext& cx) {
    cx.update_view(*f.view, [](TerminalView& v, ViewContext& vc) {
      v.create_onboarding_block(vc);
      v.set_up_shared_session_views(vc);
      v.show_ssh_error(vc);
      v.create_block_list_view(BlockListViewKind::First, vc);
      v.create_block_list_view(BlockListViewKind::Second, vc);
    });
  });
  auto copy = [](const auto& handle) { return handle; };
  // The handles are copied up front because every emit below is an update, which ends the life of
  // references into the terminal view.
  auto input = copy(f.terminal().input());
  auto onboarding = copy(*f.terminal().onboarding_block());
  auto shared = copy(f.terminal().shared_session_views());
  auto ssh_error = copy(*f.terminal().ssh_error_block());
  auto lists = copy(f.terminal().block_list_views());
  ASSERT_EQ(shared.size(), 2u);
  ASSERT_EQ(lists.size(), 2u);

  // The numbers 1 to 6 tag the events, so the recorded list shows which handler got which event.
  f.emit(input, InputEvent{input::input_event::Passed{1}});
  f.emit(onboarding, OnboardingBlockEvent{2});
  f.emit(shared[0], SharedSessionViewEvent{3});
  f.emit(shared[1], SharedSessionViewEvent{4});
  // This event holds a bool and no number: true goes to SshErrorSet and false to SshErrorCleared,
  // both recorded with 0.
  f.emit(ssh_error, SshErrorBlockEvent{true});
  EXPECT_TRUE(f.terminal().ssh_error_flag());
  f.emit(ssh_error, SshErrorBlockEvent{false});
  EXPECT_FALSE(f.terminal().ssh_error_flag());
  // The second list goes first, so handlers swapped between the two views, or a list sorted by
  // view, would not match.
  f.emit(lists[1], BlockListViewEvent{5});
  f.emit(lists[0], BlockListViewEvent{6});

  using H = HandledEvent::Handler;
  // In order of emission, because the comparison covers the sequence as well as the handler and
  // value.
  std::vector<HandledEvent> expected{{H::Input, 1},           {H::OnboardingBlock, 2},    {H::SharedSession, 3},
                                     {H::SharedSession, 4},   {H::SshErrorSet, 0},        {H::SshErrorCleared, 0},
                                     {H::SecondBlockListView, 5}, {H::FirstBlockListView, 6}};
  EXPECT_EQ(f.terminal().handled_events(), expected);
}

TEST(TerminalViewSubscriptions, AGoneTerminalViewHearsNothing) {
  Fixture f;
  auto upload = *f.terminal().file_upload_view();  // outlives the terminal view
  // Read before the reset, as there is no handle left to ask afterwards.
  EntityId gone = f.view->id();
  f.view.reset();
  f.t.update([](AppContext&) {});  // the release happens at a flush
  // If the view were still alive, the rest would prove nothing. It also shows that the recorder's
  // subscription does not keep the view alive.
  ASSERT_FALSE(f.t.app->read([&](const AppContext& cx) { return cx.has_view(f.window, gone); }));
  // The upload view still exists and emits normally. With a live terminal view this would have
  // come back as FileUploadStarted.
  f.emit(upload, ssh_upload_event::Started{1});
  EXPECT_TRUE(f.recorded().events.empty());
}

// EXPECT_DEATH runs its statement in a child process, so the fixture is built inside it and the
// abort does not end the test run. The last argument is a pattern matched against what the child
// writes to stderr.
TEST(TerminalViewSubscriptionsDeathTest, AnEventOfAnotherTypeStops) {
  EXPECT_DEATH(
      {
        Fixture f;
        auto banner = f.terminal().incompatible_configuration_banner();
        f.t.update([&](AppContext& cx) {
          // vc.emit accepts any type, unlike the banner's own emit. The string meets a
          // subscription made for InlineBannerEvent, and the failed downcast stops the process.
          cx.update_view(banner, [](InlineBanner&, ViewContext& vc) { vc.emit(std::string("close")); });
        });
      },
      "downcast is type safe");
}

}  // namespace
}  // namespace kivo::terminal::view
