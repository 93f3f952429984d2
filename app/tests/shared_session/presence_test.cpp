// Participants as the pane keeps them: roles and selections, the avatars' role menu, and
// pictures only over https.
#include <gtest/gtest.h>

#include "terminal/shared_session/presence.h"

namespace kivo::terminal::shared_session {
namespace {

protocol::ParticipantList roster() {
  protocol::ParticipantList list;
  list.sharer.info = {"s", {"su", "Sam", std::nullopt, std::nullopt, "r0"}, protocol::selection::None{}};
  list.viewers.push_back({{"v", {"vu", "Val", "http://pics.example/v.png", std::nullopt, "r1"}, protocol::selection::None{}},
                          protocol::Role::Reader,
                          true});
  return list;
}

TEST(Presence, RolesSelectionsAndTheAvatarMenu) {
  PresenceManager presence("v");
  presence.update(roster());
  EXPECT_EQ(presence.local_role(), protocol::Role::Reader);

  std::map<std::string, ParticipantAvatar> avatars{{"s", {"s", "Sam", std::nullopt, std::nullopt}},
                                                    {"v", {"v", "Val", std::nullopt, protocol::Role::Reader}}};
  EXPECT_EQ(avatars["s"].menu_items(), (std::vector<MenuItem>{{"Sam", std::nullopt}}));
  EXPECT_EQ(avatars["v"].menu_items()[1], (MenuItem{"Make editor", ParticipantAvatarMenuAction{"v", protocol::Role::Executor}}));
  set_participant_role(presence, avatars, "v", protocol::Role::Executor);
  EXPECT_EQ(avatars["v"].menu_items()[1].label, "Make viewer");
  EXPECT_EQ(presence.local_role(), protocol::Role::Executor);
  set_participant_role(presence, avatars, "gone", protocol::Role::Reader);  // warned, nothing changes
  EXPECT_EQ(presence.participant("gone"), nullptr);

  const protocol::selection::AltScreenText text{{1, 2}, {3, 4}, true};
  presence.update_presence({"v", text});
  EXPECT_EQ(presence.participant("v")->selection, protocol::Selection(text));
  presence.update_presence({"v", protocol::selection::None{}});
  EXPECT_EQ(presence.participant("v")->selection, protocol::Selection(protocol::selection::None{}));
}

TEST(Presence, PicturesOnlyOverHttps) {
  protocol::ProfileData profile{"u", "n", "http://pics.example/a.png", std::nullopt, "r"};
  EXPECT_EQ(avatar_image_url(profile), std::nullopt);
  profile.photo_url = "https://pics.example/a.png";
  EXPECT_EQ(avatar_image_url(profile), "https://pics.example/a.png");
  profile.photo_url = "file:///etc/passwd";
  EXPECT_EQ(avatar_image_url(profile), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
