// Who takes part in a shared session: the sharer, the viewers with their roles and presence,
// and the people given access who have not joined. Clients only read these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "terminal/shared_session/protocol/terminal_events.h"

namespace kivo::terminal::shared_session::protocol {

struct ProfileData {
  std::string firebase_uid;
  std::string display_name;
  std::optional<std::string> photo_url;
  std::optional<std::string> email;
  std::string input_replica_id;
  bool operator==(const ProfileData&) const = default;
};
struct ParticipantInfo {
  std::string id;
  ProfileData profile_data;
  Selection selection = selection::None{};
  bool operator==(const ParticipantInfo&) const = default;
};
struct Sharer {
  ParticipantInfo info;
  bool operator==(const Sharer&) const = default;
};
struct Viewer {
  ParticipantInfo info;
  Role role = Role::Reader;
  bool is_present = false;
  bool operator==(const Viewer&) const = default;
};
struct PresentViewer {
  ParticipantInfo info;
  Role max_acl = Role::Reader;
  bool operator==(const PresentViewer&) const = default;
};
struct AbsentViewer {
  ParticipantInfo info;
  bool operator==(const AbsentViewer&) const = default;
};
struct Guest {
  ProfileData profile_data;
  Role direct_acl = Role::Reader;
  bool operator==(const Guest&) const = default;
};
struct PendingGuest {
  std::string email;
  Role direct_acl = Role::Reader;
  bool operator==(const PendingGuest&) const = default;
};
struct ParticipantList {
  Sharer sharer;
  std::vector<Viewer> viewers;
  std::vector<PresentViewer> present_viewers;
  std::vector<AbsentViewer> absent_viewers;
  std::vector<Guest> guests;
  std::vector<PendingGuest> pending_guests;
  bool operator==(const ParticipantList&) const = default;

  // The role of the joined participant with this id: the sharer counts as an executor; none for
  // an id the list does not hold.
  std::optional<Role> role_of(std::string_view participant_id) const;
  // The same for the viewer whose account id this is.
  std::optional<Role> role_of_user(std::string_view firebase_uid) const;
};

JsonResult<ProfileData> read_profile_data(JsonReader& reader);
JsonResult<ParticipantInfo> read_participant_info(JsonReader& reader);
JsonResult<ParticipantList> read_participant_list(JsonReader& reader);

}  // namespace kivo::terminal::shared_session::protocol
