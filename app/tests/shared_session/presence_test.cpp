// Participants as the pane keeps them: roles and selections, the avatars' role menu, and
// pictures only over https.
#include <gtest/gtest.h>

#include "terminal/shared_session/presence.h"

namespace kivo::terminal::shared_session {
namespace {

// The smallest session: sharer "s" and one present viewer "v" with the role Reader. The tests use
// "v" as the local viewer, so any other participants have to be added to it.
protocol::ParticipantList roster() {
  protocol::ParticipantList list;
  list.sharer.info = {"s", {"su", "Sam", std::nullopt, std::nullopt, "r0"}, protocol::selection::None{}};
  list.viewers.push_back({{"v", {"vu", "Val", "http://pics.example/v.png", std::nullopt, "r1"}, protocol::selection::None{}},
                          protocol::Role::Reader,
                          true});
  return list;
}

TEST(Presence, RolesSelectionsAndTheAvatarMenu) {
  // The id given here is the local user's own, which decides whose entry in the list sets the
  // local role and is kept out of the participants.
  PresenceManager presence("v");
  presence.update(roster());
  EXPECT_EQ(presence.local_role(), protocol::Role::Reader);

  // These avatars are built by hand and are separate from the manager. set_participant_role below
  // gets both and has to keep them in step.
  std::map<std::string, ParticipantAvatar> avatars{{"s", {"s", "Sam", std::nullopt, std::nullopt}},
                                                    {"v", {"v", "Val", std::nullopt, protocol::Role::Reader}}};
  // The sharer's avatar has no role, so its menu has nothing to change and holds the name alone.
  EXPECT_EQ(avatars["s"].menu_items(), (std::vector<MenuItem>{{"Sam", std::nullopt}}));
  // The action carries the role to ask for, not the present one: a Reader's item holds Executor.
  EXPECT_EQ(avatars["v"].menu_items()[1], (MenuItem{"Make editor", ParticipantAvatarMenuAction{"v", protocol::Role::Executor}}));
  set_participant_role(presence, avatars, "v", protocol::Role::Executor);
  EXPECT_EQ(avatars["v"].menu_items()[1].label, "Make viewer");
  EXPECT_EQ(presence.local_role(), protocol::Role::Executor);
  set_participant_role(presence, avatars, "gone", protocol::Role::Reader);  // warned, nothing changes
  EXPECT_EQ(presence.participant("gone"), nullptr);

  // The local viewer is never one of the participants; the sharer's selection is kept.
  EXPECT_EQ(presence.participant("v"), nullptr);
  const protocol::selection::AltScreenText text{{1, 2}, {3, 4}, true};
  presence.update_presence({"s", text});
  // The stored selection is a variant, so the expected text is wrapped in the same type before
  // comparing.
  EXPECT_EQ(presence.participant("s")->info.selection, protocol::Selection(text));
  presence.update_presence({"s", protocol::selection::None{}});
  EXPECT_EQ(presence.participant("s")->info.selection, protocol::Selection(protocol::selection::None{}));
}

// The uid is derived from the id, "w1" giving "w1-uid", and the display name is the id itself. The
// role is Reader throughout.
protocol::Viewer viewer(std::string id, bool present = true, protocol::Selection selection = protocol::selection::None{}) {
  return {{id, {id + "-uid", id, std::nullopt, std::nullopt, "r"}, std::move(selection)}, protocol::Role::Reader, present};
}

TEST(Presence, ColoursAreHandedOutInOrderAndFreedByThoseWhoLeave) {
  auto list = roster();
  // The roster's "v" is at index 0, so w0 to w6 take indexes 1 to 7.
  for (int i = 0; i < 7; ++i) list.viewers.push_back(viewer("w" + std::to_string(i)));
  PresenceManager presence("v", 0, list);
  // The sharer took the first colour, six viewers the rest, the seventh a random opaque one.
  EXPECT_EQ(presence.sharer()->color, participant_palette[0]);
  // The palette is used in list order after the sharer: w0 has colour 1 and w5 has colour 6. The
  // local viewer "v" comes before them in the list but uses up none.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(presence.participant("w" + std::to_string(i))->color, participant_palette[i + 1]);
  // With the palette used up the colour is random, so the test can pin nothing but its opacity.
  EXPECT_EQ(presence.participant("w6")->color.a, 0xFF);
  EXPECT_EQ(presence.participants().size(), 7u) << "the local viewer is not among them";
  EXPECT_EQ(presence.local_role(), protocol::Role::Reader);

  // Index 2 is w1, after "v" and w0. The entry stays in the list and is marked as not present,
  // which moves w1 to the absent participants.
  list.viewers[2] = viewer("w1", false);
  presence.update_participants(list);
  EXPECT_EQ(presence.participant("w1"), nullptr);
  EXPECT_TRUE(presence.absent_participants().contains("w1"));
  EXPECT_NE(presence.participant_user_uid("w1"), 0u) << "someone who left is still known by uid";
  list.viewers.push_back(viewer("late"));
  presence.update_participants(list);
  // w1 had colour 2, and the newcomer gets that one instead of another random colour.
  EXPECT_EQ(presence.participant("late")->color, participant_palette[2]) << "w1's colour, freed";
  EXPECT_EQ(presence.participant_user_uid("nobody"), 0u);
}

TEST(Presence, SelectedBlocksRoleRequestsAndUnknownParticipants) {
  auto list = roster();
  // Both the sharer and "w" select b1, and "w" alone selects b2, so b1 shows the order of names
  // and b2 a single one.
  list.sharer.info.selection = protocol::selection::Blocks{{"b1"}};
  list.viewers.push_back(viewer("w", true, protocol::selection::Blocks{{"b1", "b2"}}));
  // The same list is given to both sides. Here the local user is the sharer, on the viewer's side
  // it is "v", and each side leaves out its own user.
  PresenceManager sharer_side = PresenceManager::for_sharer("s");
  sharer_side.update_participants(list);
  EXPECT_FALSE(sharer_side.sharer()) << "the sharer's own side holds no sharer entry";
  EXPECT_EQ(sharer_side.selected_blocks().at("b2"), std::vector<std::string>{"w"});
  PresenceManager viewer_side("v", 0, list);
  EXPECT_EQ(viewer_side.selected_blocks().at("b1"), (std::vector<std::string>{"s", "w"})) << "sharer first";

  // A request for the role already held is not recorded. One for another role is kept under the
  // participant's id, with the request's id as its value.
  sharer_side.record_role_request("w", "r1", protocol::Role::Reader);
  EXPECT_TRUE(sharer_side.pending_role_requests().empty()) << "w already reads";
  sharer_side.record_role_request("w", "r2", protocol::Role::Executor);
  EXPECT_EQ(sharer_side.pending_role_requests().at("w"), "r2");
  sharer_side.clear_role_request("w");
  EXPECT_TRUE(sharer_side.pending_role_requests().empty());
  viewer_side.record_role_request("w", "r3", protocol::Role::Executor);
  EXPECT_TRUE(viewer_side.pending_role_requests().empty()) << "never on a viewer's side";

  // Unknown participants change nothing; the local user's own update is dropped.
  viewer_side.update_presence({"ghost", protocol::selection::Blocks{{"b9"}}});
  viewer_side.update_presence({"v", protocol::selection::Blocks{{"b9"}}});
  EXPECT_FALSE(viewer_side.selected_blocks().contains("b9"));
  // The result tells whether the id was known. The local viewer counts as known though it is not
  // among the participants, and its update changes the local role.
  EXPECT_FALSE(viewer_side.update_role("ghost", protocol::Role::Executor));
  EXPECT_TRUE(viewer_side.update_role("v", protocol::Role::Executor));
  EXPECT_EQ(viewer_side.local_role(), protocol::Role::Executor);
}

TEST(Presence, AvatarInitials) {
  // Takes the first character of the first two words and skips extra spaces, so "ada b c" gives
  // "AB". Characters are whole code points, not bytes, which keeps the Japanese names intact.
  // ASCII letters are raised to capitals, while "é" stays as it is. A name of spaces alone gives
  // "?".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Ada Lovelace", "AL"}, {"bob", "B"},   {"ada b c", "AB"}, {"  x  y ", "XY"},
      {"", "?"},              {"   ", "?"}, {"émile Zola", "éZ"}, {"東京 太郎", "東太"},
  };
  for (const auto& [name, initials] : cases) EXPECT_EQ(avatar_initials(name), initials) << name;
}

TEST(Presence, PicturesOnlyOverHttps) {
  protocol::ProfileData profile{"u", "n", "http://pics.example/a.png", std::nullopt, "r"};
  EXPECT_EQ(avatar_image_url(profile), std::nullopt);
  profile.photo_url = "https://pics.example/a.png";
  // An accepted address comes back unchanged.
  EXPECT_EQ(avatar_image_url(profile), "https://pics.example/a.png");
  // A local file path is refused as well, so the rule lets https through and does not merely shut
  // out http.
  profile.photo_url = "file:///etc/passwd";
  EXPECT_EQ(avatar_image_url(profile), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
