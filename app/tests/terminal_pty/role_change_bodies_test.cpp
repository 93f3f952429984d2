// The role change modal's two bodies, drawn with the real font backend: their texts reach the
// scene, their buttons dispatch the modal's actions, and the actions emit the modal's events.
#include "terminal/shared_session/role_change_bodies.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_context.h"
#include "terminal_view/view_harness.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace kivoui;

// Every character of the texts is shaped into one glyph (spaces included).
std::size_t char_count(std::initializer_list<std::string_view> lines) {
  std::size_t n = 0;
  // size() counts bytes, which equals the number of characters only while the texts are plain
  // ASCII. "Cancel" adds 6.
  for (auto l : lines) n += l.size();
  return n;
}

// The button faces of a painted body (filled or outlined boxes), in paint order.
std::vector<Rect> button_rects(const view::testing::ViewHarness& h) {
  std::vector<Rect> out;
  for (const auto& layer : h.scene->layers()) {
    for (const auto& r : layer.rects) {
      // Boxes with neither a background nor a border are passed over, since they show nothing to
      // click.
      if (!std::holds_alternative<std::monostate>(r.background) || r.border.width > 0) out.push_back(r.bounds);
    }
  }
  return out;
}

const ChooseGrant* grant_action(const view::testing::ViewHarness& h) {
  // More than one action also gives null, so a caller's ASSERT catches a click that dispatched
  // twice as well as one that dispatched nothing.
  if (!h.last_result || h.last_result->actions.size() != 1) return nullptr;
  // The cast gives null for another action type. The pointer belongs to h.last_result, so it has
  // to be read before the next send.
  return dynamic_cast<const ChooseGrant*>(h.last_result->actions[0].action.get());
}

TEST(RoleChangeBodies, SharerBodyShowsItsTextsAndItsButtonsChooseCancelOrEditor) {
  view::testing::ViewHarness h;
  auto state = std::make_shared<RoleChangeModalState>();
  SharerGrantBody body(state, h.appearance);
  h.paint(h.t.app->read([&](const core::AppContext& app) { return body.render(app); }));
  // Comparing totals finds a missing or an extra line, but not a wrong letter in a text of the
  // same length. The first sentence is listed as two lines, and the space where it breaks is not
  // counted.
  EXPECT_EQ(h.glyphs().size(), char_count({"This grants the ability to execute commands on your",
                                              "behalf. Use with caution.", "[ ] Don't show again.", "Cancel",
                                              "Make Editor"}));
  const auto buttons = button_rects(h);
  // The "Don't show again" box is drawn as text, so it adds glyphs above but no face here.
  ASSERT_EQ(buttons.size(), 2u) << "Cancel and Make Editor have faces";
  // The loop below takes the left face for Cancel and the right one for Make Editor, so their
  // order is checked first.
  ASSERT_LT(buttons[0].max.x, buttons[1].min.x);
  // An empty GrantChoice means cancel, and one holding Editor means grant.
  for (const auto& [rect, expected] : {std::pair{buttons[0], GrantChoice{}}, std::pair{buttons[1], GrantChoice{Role::Editor}}}) {
    // The middle of the face: a box from x 10 to x 30 is clicked at 20.
    const Vec2 centre = rect.min + (rect.max - rect.min) * 0.5f;
    // A click needs both the press and the release, and the action is read from the result that is
    // there after the release.
    h.send(kivoui::testing::mouse_down(centre));
    h.send(kivoui::testing::mouse_up(centre));
    const ChooseGrant* action = grant_action(h);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->choice, expected);
  }
}

TEST(RoleChangeBodies, ViewerBodyNamesTheRoleAndTheSharer) {
  view::testing::ViewHarness h;
  auto state = std::make_shared<RoleChangeModalState>();
  // The role and the name set here are the two parts of the drawn text that come from the state:
  // "view" for Viewer, and "Ada" in the waiting line.
  state->body = RoleChangeModalState::Body::ViewerRequest;
  state->requested_role = Role::Viewer;
  state->sharer_name = "Ada";
  ViewerRequestBody body(state, h.appearance);
  h.paint(h.t.app->read([&](const core::AppContext& app) { return body.render(app); }));
  EXPECT_EQ(h.glyphs().size(), char_count({"You have requested view mode", "Waiting for Ada...", "Cancel request"}));
  ASSERT_EQ(button_rects(h).size(), 1u);
}

// Subscribes a recording model to the events a body view emits.
struct Recorder {
  std::vector<RoleChangeModalEvent> events;
};

TEST(RoleChangeBodies, ActionsEmitTheModalsEventsOrNothing) {
  view::testing::ViewHarness h;
  auto state = std::make_shared<RoleChangeModalState>();
  // participant_id stays unset, which the first dispatch below relies on.
  state->terminal_pane_id = 7;
  WindowId window;
  // Optional because the handles exist only once the update below has run. They are read after it
  // by the two lambdas.
  std::optional<core::ViewHandle<SharerGrantBody>> body;
  std::optional<core::ModelHandle<Recorder>> recorder;
  h.t.app->update([&](core::AppContext& cx) {
    // The handlers have to be registered before the first dispatch_action, or the actions would
    // reach no one.
    register_role_change_actions(cx);
    auto [w, v] = cx.add_window<SharerGrantBody>({}, [&](core::ViewContext&) { return SharerGrantBody(state, h.appearance); });
    window = w;
    body = v;
    recorder = cx.add_model<Recorder>([](core::ModelContext<Recorder>&) { return Recorder{}; });
    // subscribe takes a model handle, so one is built from the view's id and typed as the body.
    // The recorder then hears what the view emits.
    const auto emitter = core::ModelHandle<SharerGrantBody>::create(cx.ref_counts(), v.id());
    cx.update_model(*recorder, [&](Recorder&, core::ModelContext<Recorder>& mc) {
      mc.subscribe<RoleChangeModalEvent>(emitter, [](Recorder& r, const RoleChangeModalEvent& e, auto&) {
        r.events.push_back(e);
      });
    });
  });
  const auto dispatch = [&](const Action& action) {
    // Each action gets an update of its own, which has ended before events() reads the recorder.
    h.t.app->update([&](core::AppContext& cx) { cx.dispatch_action(window, body->id(), action); });
  };
  const auto events = [&] {
    return h.t.app->read([&](const core::AppContext& cx) { return cx.read_model(*recorder).events; });
  };

  dispatch(ChooseGrant{Role::Editor});
  EXPECT_TRUE(events().empty()) << "no participant id: logged, no event, the modal stays";
  // The body holds the same shared state, so the id set here is seen by the next dispatch without
  // building the body again.
  state->participant_id = "p1";
  dispatch(ChooseGrant{Role::Editor});
  ASSERT_EQ(events().size(), 1u);
  // A copy, because events() returns a temporary vector that is gone at the end of this line.
  const auto granted = std::get<role_change_event::GrantRole>(events()[0]);
  EXPECT_EQ(granted.participant_id, "p1");
  EXPECT_EQ(granted.pane_id, 7u);
  dispatch(ChooseGrant{std::nullopt});
  ASSERT_EQ(events().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<role_change_event::CancelGrant>(events()[1]));

  // One toggle ends at true, so the setting starts switched off.
  dispatch(ToggleDontShowAgain{});
  EXPECT_TRUE(h.t.app->read([&](const core::AppContext& cx) { return cx.read_view(*body).dont_show_again(); }));
}

}  // namespace
}  // namespace kivo::terminal::shared_session
