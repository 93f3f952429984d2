#include "terminal/shared_session/presence.h"

#include "log.h"

namespace kivo::terminal::shared_session {
namespace {
constexpr std::string_view log_target = "kivo::terminal::shared_session::presence_manager";
}  // namespace

void PresenceManager::update(const protocol::ParticipantList& list) {
  participants_.clear();
  participants_[list.sharer.info.id] = {list.sharer.info.profile_data.display_name, protocol::Role::Executor,
                                        list.sharer.info.selection};
  for (const auto& viewer : list.viewers) {
    participants_[viewer.info.id] = {viewer.info.profile_data.display_name, viewer.role, viewer.info.selection};
  }
  if (const auto it = participants_.find(local_id_); it != participants_.end()) local_role_ = it->second.role;
}

void PresenceManager::update_presence(const protocol::ParticipantPresenceUpdate& update) {
  const auto it = participants_.find(update.participant_id);
  if (it == participants_.end()) return;
  it->second.selection = update.selection;
}

bool PresenceManager::set_role(const std::string& participant_id, protocol::Role role) {
  const auto it = participants_.find(participant_id);
  if (it == participants_.end()) {
    log::get(log_target)->warn("Received shared session participant role update for participant that doesn't exist");
    return false;
  }
  it->second.role = role;
  if (participant_id == local_id_) local_role_ = role;
  return true;
}

const PresentParticipant* PresenceManager::participant(const std::string& participant_id) const {
  const auto it = participants_.find(participant_id);
  return it == participants_.end() ? nullptr : &it->second;
}

std::vector<MenuItem> ParticipantAvatar::menu_items() const {
  std::vector<MenuItem> items{{display_name, std::nullopt}};
  if (!role) return items;
  if (*role == protocol::Role::Executor) {
    items.push_back({"Make viewer", ParticipantAvatarMenuAction{participant_id, protocol::Role::Reader}});
  } else {
    items.push_back({"Make editor", ParticipantAvatarMenuAction{participant_id, protocol::Role::Executor}});
  }
  return items;
}

std::optional<std::string> avatar_image_url(const protocol::ProfileData& profile) {
  if (!profile.photo_url || !profile.photo_url->starts_with("https://")) return std::nullopt;
  return profile.photo_url;
}

void set_participant_role(PresenceManager& presence, std::map<std::string, ParticipantAvatar>& avatars,
                          const std::string& participant_id, protocol::Role role) {
  presence.set_role(participant_id, role);
  if (const auto it = avatars.find(participant_id); it != avatars.end()) it->second.role = role;
}

}  // namespace kivo::terminal::shared_session
