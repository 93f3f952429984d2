// The share modal's denied notice and the sharer's edit-request list, drawn with the real font
// backend: their buttons dispatch their actions, and the actions emit the bodies' events.
#include "terminal/shared_session/share_modal_bodies.h"

#include <gtest/gtest.h>

#include "core/app_context.h"
#include "terminal_view/view_harness.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace kivoui;

// Gathers the bounds of the painted rects that show something, layer by layer in scene order. The
// tests index into the result, so its order matters, and a filled or bordered panel drawn around
// the buttons would be counted as one of them.
std::vector<Rect> button_rects(const view::testing::ViewHarness& h) {
  std::vector<Rect> out;
  for (const auto& layer : h.scene->layers()) {
    for (const auto& r : layer.rects) {
      // A monostate background means no fill. A rect with a border alone still counts, while one
      // with neither is left out.
      if (!std::holds_alternative<std::monostate>(r.background) || r.border.width > 0) out.push_back(r.bounds);
    }
  }
  return out;
}

// Presses and releases at the middle of the rect, then reads the outcome of the release. Null
// stands for no result, for any number of actions other than one, and for an action of another
// type. The pointer leads into `last_result`, so read it before the next event is sent.
template <class A>
const A* clicked(view::testing::ViewHarness& h, const Rect& rect) {
  // A rect from (10, 20) to (110, 40) is clicked at (60, 30).
  const Vec2 centre = rect.min + (rect.max - rect.min) * 0.5f;
  h.send(kivoui::testing::mouse_down(centre));
  h.send(kivoui::testing::mouse_up(centre));
  if (!h.last_result || h.last_result->actions.size() != 1) return nullptr;
  return dynamic_cast<const A*>(h.last_result->actions[0].action.get());
}

TEST(ShareModalBodies, TheDeniedNoticeOffersThePlans) {
  view::testing::ViewHarness h;
  ShareModalDeniedBody body(h.appearance);
  h.paint(h.t.app->read([&](const core::AppContext& app) { return body.render(app); }));
  const auto buttons = button_rects(h);
  // Stops the test here on a mismatch, since the next line indexes the first button.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_TRUE(clicked<ShareModalDeniedBodyAction>(h, buttons[0]));
}

TEST(ShareModalBodies, EachPendingRequestHasItsOwnDenyAndApprove) {
  view::testing::ViewHarness h;
  SharerResponseBody body(h.appearance);
  h.paint(h.t.app->read([&](const core::AppContext& app) { return body.render(app); }));
  EXPECT_TRUE(button_rects(h).empty()) << "no requests: the title and the warning only";

  // Both requests come from the same participant with the same role, so only the request id can
  // tell their buttons apart.
  body.pending()["r1"] = PendingRoleRequest{"v", "Val", std::nullopt, protocol::Role::Executor, {}, {}};
  body.pending()["r2"] = PendingRoleRequest{"v", "Val", std::nullopt, protocol::Role::Executor, {}, {}};
  h.paint(h.t.app->read([&](const core::AppContext& app) { return body.render(app); }));
  const auto buttons = button_rects(h);
  // Two requests give two buttons each, in request order with Deny before Approve: index 0 denies
  // r1 and index 3 approves r2.
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_NEAR(buttons[0].max.x - buttons[0].min.x, 75.f, 0.5f);
  const auto* deny = clicked<SharerResponseBodyAction>(h, buttons[0]);
  ASSERT_TRUE(deny);
  // Checked before the second click, which replaces the result that `deny` points into.
  EXPECT_EQ(deny->choice, SharerResponseBodyEvent(sharer_response::Deny{"v", "r1"}));
  const auto* approve = clicked<SharerResponseBodyAction>(h, buttons[3]);
  ASSERT_TRUE(approve);
  // Unlike a denial, an approval also carries the role, here the Executor that r2 asked for.
  EXPECT_EQ(approve->choice, SharerResponseBodyEvent(sharer_response::Approve{"v", "r2", protocol::Role::Executor}));
}

struct Recorder {
  std::vector<SharerResponseBodyEvent> events;
  int upgrades = 0;
};

TEST(ShareModalBodies, ActionsEmitTheEvents) {
  view::testing::ViewHarness h;
  WindowId window;
  // The handles exist only once the update below has run, yet later steps need them, so they start
  // out empty.
  std::optional<core::ViewHandle<SharerResponseBody>> body;
  std::optional<core::ViewHandle<ShareModalDeniedBody>> denied;
  std::optional<core::ModelHandle<Recorder>> recorder;
  h.t.app->update([&](core::AppContext& cx) {
    register_share_modal_body_actions(cx);
    auto [w, v] = cx.add_window<SharerResponseBody>({}, [&](core::ViewContext&) { return SharerResponseBody(h.appearance); });
    window = w;
    body = v;
    denied = cx.add_view<ShareModalDeniedBody>(w, [&](core::ViewContext&) { return ShareModalDeniedBody(h.appearance); });
    recorder = cx.add_model<Recorder>([](core::ModelContext<Recorder>&) { return Recorder{}; });
    // Subscribing takes a model handle, so one is made from the view's own id and the recorder
    // hears the events that view emits.
    const auto emitter = core::ModelHandle<SharerResponseBody>::create(cx.ref_counts(), v.id());
    const auto denied_emitter = core::ModelHandle<ShareModalDeniedBody>::create(cx.ref_counts(), denied->id());
    cx.update_model(*recorder, [&](Recorder&, core::ModelContext<Recorder>& mc) {
      mc.subscribe<SharerResponseBodyEvent>(emitter, [](Recorder& r, const SharerResponseBodyEvent& e, auto&) {
        r.events.push_back(e);
      });
      mc.subscribe<ShareModalDeniedBodyEvent>(denied_emitter,
                                              [](Recorder& r, const ShareModalDeniedBodyEvent&, auto&) { ++r.upgrades; });
    });
  });
  // A second update, so the actions are dispatched after the one that registered them and
  // subscribed the recorder has finished.
  h.t.app->update([&](core::AppContext& cx) {
    cx.dispatch_action(window, body->id(), SharerResponseBodyAction{sharer_response::Deny{"v", "r1"}});
    cx.dispatch_action(window, denied->id(), ShareModalDeniedBodyAction{});
    cx.dispatch_action(window, denied->id(), ShareModalDeniedBodyAction{});
  });
  // The lambda returns by value, so this is a copy of the recorder that stays usable after the
  // read ends.
  const auto recorded = h.t.app->read([&](const core::AppContext& cx) { return cx.read_model(*recorder); });
  ASSERT_EQ(recorded.events.size(), 1u);
  EXPECT_EQ(recorded.events[0], SharerResponseBodyEvent(sharer_response::Deny{"v", "r1"}));
  EXPECT_EQ(recorded.upgrades, 2) << "the body keeps no state between clicks";
}

}  // namespace
}  // namespace kivo::terminal::shared_session
