#include "terminal/shared_session/protocol/participants.h"

#include <array>

namespace kivo::terminal::shared_session::protocol {

std::optional<Role> ParticipantList::role_of(std::string_view participant_id) const {
  if (sharer.info.id == participant_id) return Role::Executor;
  for (const Viewer& viewer : viewers) {
    if (viewer.info.id == participant_id) return viewer.role;
  }
  return std::nullopt;
}

std::optional<Role> ParticipantList::role_of_user(std::string_view firebase_uid) const {
  for (const Viewer& viewer : viewers) {
    if (viewer.info.profile_data.firebase_uid == firebase_uid) return viewer.role;
  }
  return std::nullopt;
}

JsonResult<ProfileData> read_profile_data(JsonReader& reader) {
  static constexpr std::array<std::string_view, 5> keys = {"firebase_uid", "display_name", "photo_url", "email",
                                                           "input_replica_id"};
  ProfileData data;
  auto read = read_struct<5>(reader, "struct ProfileData", keys, std::bitset<5>("01100"),
                             [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                               switch (i) {
                                 case 0: return into(data.firebase_uid, [&] { return r.read_string(); });
                                 case 1: return into(data.display_name, [&] { return r.read_string(); });
                                 case 2: return into(data.photo_url, [&] { return read_nullable(r, read_string); });
                                 case 3: return into(data.email, [&] { return read_nullable(r, read_string); });
                                 default: return into(data.input_replica_id, [&] { return r.read_string(); });
                               }
                             });
  if (!read) return std::unexpected(read.error());
  return data;
}

JsonResult<ParticipantInfo> read_participant_info(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"id", "profile_data", "selection"};
  ParticipantInfo info;
  auto read = read_struct<3>(reader, "struct ParticipantInfo", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(info.id, [&] { return r.read_string(); });
    if (i == 1) return into(info.profile_data, [&] { return read_profile_data(r); });
    return into(info.selection, [&] { return read_selection(r); });
  });
  if (!read) return std::unexpected(read.error());
  return info;
}

namespace {

JsonResult<Sharer> read_sharer(JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {"info"};
  Sharer sharer;
  auto read = read_struct<1>(reader, "struct Sharer", keys, {}, [&](std::size_t, JsonReader& r) {
    return into(sharer.info, [&] { return read_participant_info(r); });
  });
  if (!read) return std::unexpected(read.error());
  return sharer;
}

JsonResult<Viewer> read_viewer(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"info", "role", "is_present"};
  Viewer viewer;
  auto read = read_struct<3>(reader, "struct Viewer", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(viewer.info, [&] { return read_participant_info(r); });
    if (i == 1) return into(viewer.role, [&] { return read_role(r); });
    return into(viewer.is_present, [&] { return r.read_bool(); });
  });
  if (!read) return std::unexpected(read.error());
  return viewer;
}

JsonResult<PresentViewer> read_present_viewer(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"info", "max_acl"};
  PresentViewer viewer;
  auto read = read_struct<2>(reader, "struct PresentViewer", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(viewer.info, [&] { return read_participant_info(r); });
    return into(viewer.max_acl, [&] { return read_role(r); });
  });
  if (!read) return std::unexpected(read.error());
  return viewer;
}

JsonResult<AbsentViewer> read_absent_viewer(JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {"info"};
  AbsentViewer viewer;
  auto read = read_struct<1>(reader, "struct AbsentViewer", keys, {}, [&](std::size_t, JsonReader& r) {
    return into(viewer.info, [&] { return read_participant_info(r); });
  });
  if (!read) return std::unexpected(read.error());
  return viewer;
}

JsonResult<Guest> read_guest(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"profile_data", "direct_acl"};
  Guest guest;
  auto read = read_struct<2>(reader, "struct Guest", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(guest.profile_data, [&] { return read_profile_data(r); });
    return into(guest.direct_acl, [&] { return read_role(r); });
  });
  if (!read) return std::unexpected(read.error());
  return guest;
}

JsonResult<PendingGuest> read_pending_guest(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"email", "direct_acl"};
  PendingGuest guest;
  auto read = read_struct<2>(reader, "struct PendingGuest", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(guest.email, [&] { return r.read_string(); });
    return into(guest.direct_acl, [&] { return read_role(r); });
  });
  if (!read) return std::unexpected(read.error());
  return guest;
}

}  // namespace

JsonResult<ParticipantList> read_participant_list(JsonReader& reader) {
  static constexpr std::array<std::string_view, 6> keys = {"sharer", "viewers", "present_viewers", "absent_viewers",
                                                           "guests", "pending_guests"};
  ParticipantList list;
  auto read = read_struct<6>(reader, "struct ParticipantList", keys, {}, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: return into(list.sharer, [&] { return read_sharer(r); });
      case 1: return into(list.viewers, [&] { return serialization::read_list(r, "a sequence", read_viewer); });
      case 2:
        return into(list.present_viewers, [&] { return serialization::read_list(r, "a sequence", read_present_viewer); });
      case 3:
        return into(list.absent_viewers, [&] { return serialization::read_list(r, "a sequence", read_absent_viewer); });
      case 4: return into(list.guests, [&] { return serialization::read_list(r, "a sequence", read_guest); });
      default:
        return into(list.pending_guests, [&] { return serialization::read_list(r, "a sequence", read_pending_guest); });
    }
  });
  if (!read) return std::unexpected(read.error());
  return list;
}

}  // namespace kivo::terminal::shared_session::protocol
