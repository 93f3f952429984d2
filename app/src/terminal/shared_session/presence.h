// Who is in a shared session as the pane sees it: the session's presence record (roles and each
// participant's selection) and the participants' avatars with their role menu.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/shared_session/protocol/input_updates.h"
#include "terminal/shared_session/protocol/participants.h"

namespace kivo::terminal::shared_session {

struct PresentParticipant {
  std::string display_name;
  protocol::Role role = protocol::Role::Reader;
  protocol::Selection selection = protocol::selection::None{};
};

// The least form of the session's presence model: the sharer and the viewers of the latest list,
// with their roles and selections.
class PresenceManager {
 public:
  explicit PresenceManager(std::string local_participant_id) : local_id_(std::move(local_participant_id)) {}

  void update(const protocol::ParticipantList& list);
  // Stores a copy of the update's selection; an unknown participant changes nothing.
  void update_presence(const protocol::ParticipantPresenceUpdate& update);
  // False, with a warning, for a participant the record does not hold.
  bool set_role(const std::string& participant_id, protocol::Role role);

  std::optional<protocol::Role> local_role() const { return local_role_; }
  const PresentParticipant* participant(const std::string& participant_id) const;

 private:
  std::string local_id_;
  std::optional<protocol::Role> local_role_;
  std::map<std::string, PresentParticipant> participants_;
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

}  // namespace kivo::terminal::shared_session
