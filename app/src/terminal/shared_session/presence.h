// Who is in a shared session as the pane sees it: the session's presence record (roles and each
// participant's selection) and the participants' avatars with their role menu.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "interned_text/interned_text.h"
#include "terminal/shared_session/protocol/input_updates.h"
#include "terminal/shared_session/protocol/participants.h"

namespace kivo::terminal::shared_session {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
  bool operator==(const Rgba&) const = default;
};

// The seven colours participants are told apart by, in the order they are handed out.
inline constexpr std::array<Rgba, 7> participant_palette{{{0x5D, 0xCA, 0x3C, 0xFF},
                                                          {0xAE, 0x43, 0xFF, 0xFF},
                                                          {0xE0, 0xDE, 0x13, 0xFF},
                                                          {0xFF, 0x7D, 0x26, 0xFF},
                                                          {0x44, 0xE9, 0xED, 0xFF},
                                                          {0x36, 0x62, 0xEC, 0xFF},
                                                          {0xFF, 0x0D, 0xE2, 0xFF}}};

struct PresenceParticipant {
  protocol::ParticipantInfo info;
  Rgba color;
  // None for the sharer.
  std::optional<protocol::Role> role;
};

struct RgbaHash {
  std::size_t operator()(const Rgba& c) const {
    return (std::size_t{c.r} << 24) | (std::size_t{c.g} << 16) | (std::size_t{c.b} << 8) | c.a;
  }
};

// Who takes part in a shared session as this side sees it: the sharer (on a viewer's side), the
// present viewers with their colours, roles and selections, those who left, which blocks each
// participant has selected, the local user's own role and, on the sharer's side, open role
// requests. The local user is never one of the participants.
class PresenceManager {
 public:
  // The sharer's side: the local user is the sharer.
  static PresenceManager for_sharer(std::string sharer_id, kivo_core::interned_text::Key local_user_uid = 0);
  // A viewer's side, from the join's list; the viewer starts as a reader.
  PresenceManager(std::string local_participant_id, kivo_core::interned_text::Key local_user_uid,
                  const protocol::ParticipantList& joined);
  // A side whose sharer is learned from the first list applied.
  explicit PresenceManager(std::string local_participant_id) : local_id_(std::move(local_participant_id)) {}

  // A whole participant list: only its sharer and viewers are read.
  void update_participants(const protocol::ParticipantList& list);
  void update(const protocol::ParticipantList& list) { update_participants(list); }
  // One participant's new selection; an unknown participant is logged (the local user silently).
  void update_presence(const protocol::ParticipantPresenceUpdate& update);
  // False, with a warning, for a participant the record does not hold.
  bool update_role(const std::string& participant_id, protocol::Role role);
  bool set_role(const std::string& participant_id, protocol::Role role) { return update_role(participant_id, role); }
  // The sharer's side only.
  void record_role_request(const std::string& participant_id, const std::string& request_id, protocol::Role role);
  void clear_role_request(const std::string& participant_id);
  // The participant's user id as an interner key; 0 for one not held.
  kivo_core::interned_text::Key participant_user_uid(const std::string& participant_id) const;
  // The first palette colour not in use; a random opaque one when all are.
  Rgba pick_color() const;

  std::optional<protocol::Role> local_role() const { return local_role_; }
  // The sharer's or a present participant's entry.
  const PresenceParticipant* participant(const std::string& participant_id) const;
  const std::optional<PresenceParticipant>& sharer() const { return sharer_; }
  const std::unordered_map<std::string, PresenceParticipant>& participants() const { return participants_; }
  const std::unordered_map<std::string, protocol::ParticipantInfo>& absent_participants() const { return absent_; }
  const std::unordered_map<std::string, std::vector<std::string>>& selected_blocks() const { return selected_blocks_; }
  const std::unordered_map<std::string, std::string>& pending_role_requests() const { return role_requests_; }
  const std::unordered_set<Rgba, RgbaHash>& used_colors() const { return used_colors_; }
  const std::string& sharer_id() const { return sharer_id_; }
  const std::string& local_id() const { return local_id_; }
  bool is_reconnecting() const { return reconnecting_; }
  void set_reconnecting(bool reconnecting) { reconnecting_ = reconnecting; }

 private:
  void rebuild_selected_blocks();
  bool is_sharer_side() const { return !sharer_id_.empty() && local_id_ == sharer_id_; }

  std::string local_id_;
  std::string sharer_id_;
  std::optional<PresenceParticipant> sharer_;
  std::unordered_map<std::string, PresenceParticipant> participants_;
  std::unordered_map<std::string, protocol::ParticipantInfo> absent_;
  std::unordered_set<Rgba, RgbaHash> used_colors_;
  std::unordered_map<std::string, std::vector<std::string>> selected_blocks_;
  std::unordered_map<std::string, std::string> role_requests_;
  kivo_core::interned_text::Key local_user_uid_ = 0;
  bool reconnecting_ = false;
  std::optional<protocol::Role> local_role_;
};

struct ParticipantAvatarMenuAction {
  std::string participant_id;
  protocol::Role role = protocol::Role::Reader;
  bool operator==(const ParticipantAvatarMenuAction&) const = default;
};
struct MenuItem {
  std::string label;
  std::optional<ParticipantAvatarMenuAction> action;
  bool operator==(const MenuItem&) const = default;
};

struct ParticipantAvatar {
  std::string participant_id;
  std::string display_name;
  // The picture, only when it is served over https; otherwise the avatar shows initials.
  std::optional<std::string> image_url;
  // None when the local user may not change this participant's role (the sharer's avatar).
  std::optional<protocol::Role> role;

  std::vector<MenuItem> menu_items() const;
};

// The picture address of a profile when it may be fetched: https only.
std::optional<std::string> avatar_image_url(const protocol::ProfileData& profile);

// Applies one participant's new role to the presence record and, when it has one, to its avatar.
void set_participant_role(PresenceManager& presence, std::map<std::string, ParticipantAvatar>& avatars,
                          const std::string& participant_id, protocol::Role role);

// One or two letters for an avatar without a picture: the first letters of the first two words,
// upper-cased; "?" for an empty name.
std::string avatar_initials(std::string_view display_name);

// What the participants' avatars emit: the user chose a role item of an avatar's menu. The owner
// decides what follows (the sharer asks the server for the change).
struct SessionPresenceEvent {
  ParticipantAvatarMenuAction role_chosen;
};

// The participant record of one pane's session while it is shared or viewed: the presence record
// and an avatar for each participant, kept in step with it. Changes notify observers; nothing
// here talks to the server. UI thread only.
class SessionPresence {
 public:
  using Context = kivoui::core::ModelContext<SessionPresence>;
  using Event = SessionPresenceEvent;

  // The local user shares the session as `sharer_participant_id`; it starts with nobody else.
  void start_sharing(std::string sharer_participant_id, kivo_core::interned_text::Key local_user_uid, Context& cx);
  // The local user joined someone else's session as `viewer_id` with the join's list.
  void join(std::string viewer_id, kivo_core::interned_text::Key local_user_uid, const protocol::ParticipantList& list,
            Context& cx);
  void update_participants(const protocol::ParticipantList& list, Context& cx);
  void update_presence(const protocol::ParticipantPresenceUpdate& update, Context& cx);
  // The presence record and the avatar take the role; an id nobody holds is logged.
  void set_participant_role(const std::string& participant_id, protocol::Role role, Context& cx);
  // The session ended on this side: no record, no avatars.
  void end(Context& cx);

  // The avatar's menu opens with items made from its current role; one menu is open at a time.
  void open_menu(const std::string& participant_id, Context& cx);
  void close_menu(Context& cx);
  // A role item of the open menu was chosen: the menu closes and the choice is emitted.
  void choose(const ParticipantAvatarMenuAction& action, Context& cx);

  bool active() const { return presence_.has_value(); }
  const std::optional<PresenceManager>& presence() const { return presence_; }
  const std::map<std::string, ParticipantAvatar>& avatars() const { return avatars_; }
  // Whose avatar is shown, in order: the sharer first, then the viewers by name. With access
  // lists on, each account is shown once and never the local user's own.
  struct Shown {
    const ParticipantAvatar* avatar = nullptr;
    Rgba color = {};
  };
  std::vector<Shown> shown() const;
  const std::optional<std::string>& open_menu_participant() const { return open_menu_; }
  const std::vector<MenuItem>& open_menu_items() const { return open_menu_items_; }

 private:
  // Avatars follow the record: new participants get one, those gone lose theirs.
  void sync_avatars();

  std::optional<PresenceManager> presence_;
  std::map<std::string, ParticipantAvatar> avatars_;
  bool sharer_side_ = false;
  std::optional<std::string> open_menu_;
  std::vector<MenuItem> open_menu_items_;
};

}  // namespace kivo::terminal::shared_session
