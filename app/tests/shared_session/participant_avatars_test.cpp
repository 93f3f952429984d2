// The participants' avatars in a pane's header, with real bash panes and a local server: a
// shared or viewed tab's only pane gets a header with one circle per participant, the list
// follows the server, and the sharer's avatar menu changes a viewer's role through the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app_services/uri/uri.h"
#include "features/feature_flag.h"
#include "pane_group/participant_avatars.h"
#include "pane_group/terminal_pane.h"
#include "shared_session/local_server.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/manager.h"
#include "terminal/shared_session/pane_share.h"
#include "terminal/shared_session/presence.h"
#include "workspace/workspace_harness.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivo::testing::Harness;
using kivoui::core::AppContext;
using pane_group::PaneGroup;
using pane_group::TerminalPane;

// Joins the JSON by hand with no escaping, so uid and name must not hold quotes or backslashes.
// The replica id is derived from the uid: "bu" gives "r-bu".
std::string profile(const std::string& uid, const std::string& name) {
  return R"({"firebase_uid":")" + uid + R"(","display_name":")" + name + R"(","input_replica_id":"r-)" + uid + R"("})";
}
// One entry of the list's viewers array. The id is the participant id that avatars and role
// messages go by, while uid belongs to the account; the tests keep the two different so that a
// mix-up would show.
std::string viewer(const std::string& id, const std::string& uid, const std::string& name, const std::string& role,
                   bool present) {
  return R"({"info":{"id":")" + id + R"(","profile_data":)" + profile(uid, name) + R"(,"selection":"None"},"role":")" +
         role + R"(","is_present":)" + (present ? "true" : "false") + "}";
}
// The sharer is fixed as participant "s" with uid "u". The argument is pasted between the brackets
// as it stands, so several viewers must already be joined with commas. Whether a viewer is there
// is told by its own is_present flag; the separate present and absent lists stay empty.
std::string participant_list(const std::string& viewers) {
  return R"({"sharer":{"info":{"id":"s","profile_data":)" + profile("u", "Ada Lovelace") +
         R"(,"selection":"None"}},"viewers":[)" + viewers +
         R"(],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})";
}

// The name of a message's variant, which is the key of its outermost object: {"UpdateRole":{...}}
// gives "UpdateRole". Parsing runs with exceptions off, so text that is not JSON comes back as a
// discarded value, fails is_object() and yields an empty name instead of throwing.
std::string variant_of(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() && !j.empty() ? j.begin().key() : "";
}

// Sends mouse events to whichever window the harness points at when the event is sent. It holds
// the harness by reference and must not outlive it.
struct Pointer {
  Harness& h;
  // Settling the app and drawing a frame after each event lets the next event, and the next look
  // at painted positions, see the result of this one.
  void send(const kivoui::event::Event& e) {
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    h.frame();
  }
  // The pointer moves to the spot before the button goes down, as a real mouse would. The point is
  // fixed for all three events, although a frame is drawn between them.
  void click(kivoui::Vec2 at) {
    kivoui::event::MouseMoved moved;
    moved.position = at;
    send(moved);
    kivoui::event::LeftMouseDown down;
    down.position = at;
    down.click_count = 1;
    send(down);
    kivoui::event::LeftMouseUp up;
    up.position = at;
    send(up);
  }
};

// The focused pane's content as a terminal pane. The cast is to a reference, so a pane of another
// kind throws std::bad_cast. The count of panes is not checked here; the viewer test asserts it
// before calling.
const TerminalPane& only_pane(const Harness& h) {
  const PaneGroup& group = h.active_group();
  return dynamic_cast<const TerminalPane&>(*group.pane(group.focused_pane())->content);
}

const SessionPresence& presence_of(const Harness& h, const TerminalPane& pane) {
  // The return type is spelled out because a deduced one would drop the reference and return the
  // model by value. Callers ask again for each check and so read the current state.
  return h.app->read([&](const AppContext& cx) -> const SessionPresence& {
    return cx.read_model(*cx.read_view(pane.view()).presence());
  });
}

// Asks the pane's view itself instead of looking for a painted rectangle.
bool header_shown(const Harness& h) {
  const PaneGroup& group = h.active_group();
  return h.app->read([&](const AppContext& cx) { return cx.read_view(group.pane(group.focused_pane())->view).shows_header(cx); });
}

// Where the participant's avatar was painted in the last frame.
std::optional<kivoui::Rect> avatar_rect(const Harness& h, const std::string& participant) {
  const auto pane = h.active_group().focused_pane();
  return h.app->read([&](const AppContext& cx) {
    // The key joins pane and participant. A missing entry comes back as an empty optional, which
    // the tests take to mean that the avatar was not drawn, so a frame must be drawn after a
    // change before this is asked.
    return cx.presenter(h.window)->borrow()->position_cache().get(
        pane_group::participant_avatar_position_id(pane, participant));
  });
}

// Whose avatars the header draws, in order.
std::vector<std::string> shown(const SessionPresence& presence) {
  std::vector<std::string> out;
  for (const auto& entry : presence.shown()) out.push_back(entry.avatar->participant_id);
  return out;
}

std::vector<std::string> menu_labels(const SessionPresence& presence) {
  std::vector<std::string> out;
  for (const auto& item : presence.open_menu_items()) out.push_back(item.label);
  return out;
}

kivoui::Vec2 centre(const kivoui::Rect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// The middle of a menu item: items are 24 high under 4 of padding.
kivoui::Vec2 menu_item_point(const Harness& h, std::size_t index) {
  const auto pane = h.active_group().focused_pane();
  const auto menu = h.app->read([&](const AppContext& cx) {
    return cx.presenter(h.window)->borrow()->position_cache().get(pane_group::participant_avatar_menu_position_id(pane));
  });
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line returns before the empty optional is dereferenced.
  EXPECT_TRUE(menu);
  if (!menu) return {};
  // Item 0 lies 4 + 12 = 16 below the menu's top edge, item 1 lies 4 + 24 + 12 = 40 below it.
  return {(menu->min.x + menu->max.x) / 2, menu->min.y + 4 + 24 * static_cast<float>(index) + 12};
}

TEST(ParticipantAvatars, AViewedSessionsOnlyPaneShowsTheParticipantsAndFollowsTheList) {
  // The viewer_id "v1" names the first entry of the list, which makes that entry the local viewer
  // and Bob, "v2", another participant.
  const std::string joined =
      R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},)"
      R"("active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
      R"("participant_list":)" +
      participant_list(viewer("v1", "viewer-uid", "Me Myself", "Reader", true) + "," +
                       viewer("v2", "bu", "bob", "Executor", true)) +
      R"(,"viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})";
  // The handler captures the reply by reference, so the string is declared before the server and
  // outlives it.
  testing::LocalSessionServer server([&](const std::string&, const std::string&) { return std::vector<std::string>{joined}; });
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, true);
  ::setenv("KIVO_INTEGRATION", "1", 1);
  ::setenv("KIVO_SESSION_SHARING_SERVER_URL", server.url().c_str(), 1);
  Harness h(true);
  // Joining brings up another window, so the first one's id is kept to tell the two apart below
  // and to close it at the end.
  const auto first = h.open();
  h.app->update([](AppContext& cx) {
    cx.dispatch_global_action(kivo::uri::actions::join_shared_session,
                              kivoui::AnyBox::make(std::string("4c1f2a9e-0000-4000-8000-00000000000c")));
  });
  h.app->run_until_idle();
  // Points the harness at the window that is not the first. The active group, the pointer and the
  // painted positions are all looked up through it, so without this the checks would run against
  // the ordinary pane.
  for (const auto id : h.app->read([](const AppContext& cx) { return cx.window_ids(); }))
    if (id != first) h.window = id;
  h.frame();
  ASSERT_EQ(h.active_group().pane_count(), 1u);
  const TerminalPane& pane = only_pane(h);
  // The server's answer arrives on its own time, so the app is pumped until the record is active.
  // The frame after it paints the avatars whose rectangles are read next.
  ASSERT_TRUE(h.pump_until([&] { return presence_of(h, pane).active(); }));
  h.frame();

  // The lone pane has a header now, with the sharer first and never the local viewer.
  EXPECT_TRUE(header_shown(h));
  const auto sharer = avatar_rect(h, "s");
  const auto bob = avatar_rect(h, "v2");
  ASSERT_TRUE(sharer && bob);
  EXPECT_EQ(shown(presence_of(h, pane)), (std::vector<std::string>{"s", "v2"}));
  EXPECT_FALSE(avatar_rect(h, "v1"));
  // The order on screen matches the order of the list: the sharer's circle ends before Bob's
  // begins.
  EXPECT_LT(sharer->max.x, bob->min.x);
  EXPECT_NEAR(sharer->max.y - sharer->min.y, pane_group::participant_avatar_size, 0.5);
  // In the header strip at the pane's top.
  const auto pane_rect = h.rect(h.active_group().focused_pane());
  ASSERT_TRUE(pane_rect);
  EXPECT_GE(sharer->min.y, pane_rect->min.y);
  EXPECT_LE(sharer->max.y, pane_rect->min.y + pane_group::pane_header_height + 1);
  const auto& avatars = presence_of(h, pane).avatars();
  EXPECT_EQ(avatar_initials(avatars.at("s").display_name), "AL");

  // A viewer may change nobody's role: every menu holds the name only; a second click closes it.
  Pointer pointer{h};
  // The rectangle was read before the click and is used again for the second one, which works as
  // long as opening the menu does not move the avatars.
  pointer.click(centre(*bob));
  EXPECT_EQ(menu_labels(presence_of(h, pane)), std::vector<std::string>{"bob"});
  pointer.click(centre(*bob));
  EXPECT_FALSE(presence_of(h, pane).open_menu_participant());

  // Bob leaves and Cy comes: the header follows the server's list.
  server.broadcast(R"({"ParticipantListUpdated":)" +
                   participant_list(viewer("v1", "viewer-uid", "Me Myself", "Reader", true) + "," +
                                    viewer("v2", "bu", "bob", "Executor", false) + "," +
                                    viewer("v3", "cu", "Cy", "Reader", true)) +
                   "}");
  // Both changes come in one message, so once "v3" has arrived the list that marks Bob as gone has
  // been received too. Bob is still listed, with is_present false, and must vanish from the header
  // all the same.
  ASSERT_TRUE(h.pump_until([&] { return presence_of(h, pane).avatars().contains("v3"); }));
  h.frame();
  EXPECT_TRUE(avatar_rect(h, "v3"));
  EXPECT_EQ(shown(presence_of(h, pane)), (std::vector<std::string>{"s", "v3"}));

  // The sharer ends the session: no record, and the lone pane loses its header again.
  server.broadcast(R"({"SessionEnded":{"reason":"EndedBySharer"}})");
  ASSERT_TRUE(h.pump_until([&] { return !presence_of(h, pane).active(); }));
  h.frame();
  EXPECT_FALSE(header_shown(h));
  EXPECT_TRUE(presence_of(h, pane).avatars().empty());
  h.app->update([&](AppContext& cx) { cx.close_window(first); });
  ::unsetenv("KIVO_SESSION_SHARING_SERVER_URL");
  ::unsetenv("KIVO_INTEGRATION");
}

TEST(ParticipantAvatars, TheSharerMakesAViewerAnEditorThroughTheServerAndTheMenuFollowsItsAnswer) {
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                    kivo_core::features::Override::forced_on);
  // Replies to Initialize and to nothing else. The later UpdateRole therefore stays unanswered
  // until the test broadcasts the role change itself, which is what lets it look at the time in
  // between.
  testing::LocalSessionServer server([](std::size_t, const std::string&, const std::string& text) {
    if (variant_of(text) != "Initialize") return std::vector<std::string>{};
    return std::vector<std::string>{
        R"({"SessionInitialized":{"session_id":"4c1f2a9e-0000-4000-8000-00000000000d","session_secret":"s",)"
        R"("reconnect_token":"rt","sharer_id":"s","sharer_firebase_uid":"u"}})"};
  });
  Harness h(true);
  h.open();
  const TerminalPane& pane = only_pane(h);
  // Sharing starts from the active block, so the test waits until the shell has reported ready.
  ASSERT_TRUE(h.pump_until([&] { return h.app->read([&](const AppContext& cx) { return cx.read_model(pane.manager()).shell_ready(); }); }));
  // The starting point: an unshared lone pane has no header, so the one seen later comes from the
  // share.
  EXPECT_FALSE(header_shown(h));
  SharingServer to;
  // The address is copied into the callback, which then appends the path it is asked for.
  to.server_url = [base = server.url()](const std::string& path) { return std::optional<std::string>(base + path); };
  to.access_token = [] { return std::optional<std::string>("token"); };
  h.app->update([&](AppContext& cx) { share_terminal_pane(cx, pane.manager(), share_scope::ActiveBlock{}, to); });
  ASSERT_TRUE(h.pump_until([&] { return presence_of(h, pane).active(); }));

  server.broadcast(R"({"ParticipantListUpdated":)" + participant_list(viewer("v", "vu", "Val", "Reader", true)) + "}");
  ASSERT_TRUE(h.pump_until([&] { return presence_of(h, pane).avatars().contains("v"); }));
  h.frame();
  EXPECT_TRUE(header_shown(h));
  // The sharer sees the viewers, not itself.
  EXPECT_EQ(shown(presence_of(h, pane)), std::vector<std::string>{"v"});
  const auto val = avatar_rect(h, "v");
  ASSERT_TRUE(val);

  Pointer pointer{h};
  pointer.click(centre(*val));
  // Val is a Reader, so the sharer is offered the step up to editor below the name.
  EXPECT_EQ(menu_labels(presence_of(h, pane)), (std::vector<std::string>{"Val", "Make editor"}));
  // Below the avatar, its right edge on the avatar's.
  const auto menu = h.app->read([&](const AppContext& cx) {
    return cx.presenter(h.window)->borrow()->position_cache().get(
        pane_group::participant_avatar_menu_position_id(h.active_group().focused_pane()));
  });
  ASSERT_TRUE(menu);
  EXPECT_NEAR(menu->min.y, val->max.y, 1);
  EXPECT_NEAR(menu->max.x, val->max.x, 1);
  // The name is a label: a click on it only closes the menu, as one beside it does.
  pointer.click(menu_item_point(h, 0));
  EXPECT_FALSE(presence_of(h, pane).open_menu_participant());
  pointer.click(centre(*val));
  pointer.click(menu_item_point(h, 1));
  EXPECT_FALSE(presence_of(h, pane).open_menu_participant());
  // The first role request the server has received, or an empty string while there is none, which
  // is what the wait below tests for.
  const auto asked = [&] {
    for (const auto& text : server.received())
      if (variant_of(text) == "UpdateRole") return text;
    return std::string();
  };
  ASSERT_TRUE(h.pump_until([&] { return !asked().empty(); }));
  const auto request = nlohmann::json::parse(asked())["UpdateRole"];
  EXPECT_EQ(request["participant_id"], "v");
  // What the menu calls an editor is the role Executor in the protocol.
  EXPECT_EQ(request["role"], "Executor");
  // Until the server confirms, the avatar keeps the old role. A menu opened before the answer
  // came asks nothing more when its stale item is chosen.
  pointer.click(centre(*val));
  EXPECT_EQ(menu_labels(presence_of(h, pane)).back(), "Make editor");
  server.broadcast(R"({"ParticipantRoleChanged":{"participant_id":"v","role":"Executor"}})");
  // The menu opened above is still on screen while the answer is applied. Waiting for the new role
  // before the click makes sure that the item chosen is really out of date.
  ASSERT_TRUE(h.pump_until([&] { return presence_of(h, pane).avatars().at("v").role == protocol::Role::Executor; }));
  h.frame();
  pointer.click(menu_item_point(h, 1));
  EXPECT_FALSE(presence_of(h, pane).open_menu_participant());
  // The condition never holds, so this pumps for the full 200 ms and its result is ignored. It
  // gives a wrongly sent second request time to reach the server; without the wait the count below
  // could pass too early.
  h.pump_until([] { return false; }, 200ms);
  const auto updates = [&] {
    std::size_t n = 0;
    // Each comparison adds 0 or 1, so n ends as the number of role requests.
    for (const auto& text : server.received()) n += variant_of(text) == "UpdateRole";
    return n;
  };
  EXPECT_EQ(updates(), 1u);
  // A menu opened after the answer is built from the new role and offers the way back.
  pointer.click(centre(*val));
  EXPECT_EQ(menu_labels(presence_of(h, pane)), (std::vector<std::string>{"Val", "Make viewer"}));

  // Stopping the share clears the record and the lone pane's header.
  h.app->update([&](AppContext& cx) {
    // Stopping needs the manager's own context, so the call goes through a model update inside the
    // app update.
    cx.update_model(pane.manager(), [](local_tty::TerminalManager& m, local_tty::TerminalManager::Context& mc) {
      m.stop_sharing(protocol::EndSessionReason::EndedBySharer, mc);
    });
  });
  h.app->run_until_idle();
  h.frame();
  EXPECT_FALSE(presence_of(h, pane).active());
  EXPECT_FALSE(header_shown(h));
  // The override was set for the whole process, so it is taken back for the tests that follow.
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                    kivo_core::features::Override::none);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
