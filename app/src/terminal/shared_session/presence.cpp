#include "terminal/shared_session/presence.h"

#include <random>

#include "log.h"

namespace kivo::terminal::shared_session {
namespace {
constexpr std::string_view log_target = "kivo::terminal::shared_session::presence_manager";
}  // namespace

PresenceManager PresenceManager::for_sharer(std::string sharer_id, kivo_core::interned_text::Key local_user_uid) {
  PresenceManager presence(sharer_id);
  presence.sharer_id_ = std::move(sharer_id);
  presence.local_user_uid_ = local_user_uid;
  return presence;
}

PresenceManager::PresenceManager(std::string local_participant_id, kivo_core::interned_text::Key local_user_uid,
                                 const protocol::ParticipantList& joined)
    : local_id_(std::move(local_participant_id)), local_user_uid_(local_user_uid), local_role_(protocol::Role::Reader) {
  sharer_id_ = joined.sharer.info.id;
  sharer_ = PresenceParticipant{joined.sharer.info, pick_color(), std::nullopt};
  used_colors_.insert(sharer_->color);
  update_participants(joined);
}

Rgba PresenceManager::pick_color() const {
  for (const auto& color : participant_palette) {
    if (!used_colors_.contains(color)) return color;
  }
  thread_local std::mt19937 random{std::random_device{}()};
  const auto bits = random();
  return Rgba{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
              0xFF};
}

void PresenceManager::update_participants(const protocol::ParticipantList& list) {
  if (sharer_id_.empty()) {
    // Learned from the first list; a viewer then holds the sharer as an entry of its own.
    sharer_id_ = list.sharer.info.id;
    if (sharer_id_ != local_id_) {
      sharer_ = PresenceParticipant{list.sharer.info, pick_color(), std::nullopt};
      used_colors_.insert(sharer_->color);
    }
  }
  if (sharer_) sharer_->info = list.sharer.info;
  for (const auto& viewer : list.viewers) {
    const auto& id = viewer.info.id;
    if (!viewer.is_present) {
      if (const auto it = participants_.find(id); it != participants_.end()) {
        used_colors_.erase(it->second.color);
        participants_.erase(it);
      }
      absent_[id] = viewer.info;
      continue;
    }
    absent_.erase(id);
    if (id == local_id_) {
      local_role_ = viewer.role;
      continue;
    }
    if (const auto it = participants_.find(id); it != participants_.end()) {
      it->second.info = viewer.info;
      it->second.role = viewer.role;
      continue;
    }
    const Rgba color = pick_color();
    used_colors_.insert(color);
    participants_[id] = PresenceParticipant{viewer.info, color, viewer.role};
  }
  rebuild_selected_blocks();
}

void PresenceManager::rebuild_selected_blocks() {
  selected_blocks_.clear();
  const auto visit = [&](const PresenceParticipant& p) {
    if (const auto* blocks = std::get_if<protocol::selection::Blocks>(&p.info.selection)) {
      for (const auto& block : blocks->block_ids) selected_blocks_[block].push_back(p.info.id);
    }
  };
  if (sharer_) visit(*sharer_);
  for (const auto& [id, p] : participants_) visit(p);
}

void PresenceManager::update_presence(const protocol::ParticipantPresenceUpdate& update) {
  PresenceParticipant* found = nullptr;
  if (update.participant_id != sharer_id_) {
    if (const auto it = participants_.find(update.participant_id); it != participants_.end()) found = &it->second;
  } else if (sharer_) {
    found = &*sharer_;
  }
  if (!found) {
    if (update.participant_id != local_id_) {
      log::get(log_target)->warn("Received shared session participant presence update for participant that doesn't exist");
    }
    return;
  }
  found->info.selection = update.selection;
  rebuild_selected_blocks();
}

bool PresenceManager::update_role(const std::string& participant_id, protocol::Role role) {
  if (participant_id == local_id_) {
    local_role_ = role;
    return true;
  }
  const auto it = participants_.find(participant_id);
  if (it == participants_.end()) {
    log::get(log_target)->warn("Received shared session participant role update for participant that doesn't exist");
    return false;
  }
  it->second.role = role;
  return true;
}

void PresenceManager::record_role_request(const std::string& participant_id, const std::string& request_id,
                                          protocol::Role role) {
  if (!is_sharer_side()) return;
  if (const auto it = participants_.find(participant_id); it != participants_.end() && it->second.role == role) return;
  role_requests_[participant_id] = request_id;
}

void PresenceManager::clear_role_request(const std::string& participant_id) {
  if (is_sharer_side()) role_requests_.erase(participant_id);
}

kivo_core::interned_text::Key PresenceManager::participant_user_uid(const std::string& participant_id) const {
  if (participant_id == local_id_) return local_user_uid_;
  if (const auto it = participants_.find(participant_id); it != participants_.end()) {
    return kivo_core::interned_text::intern(it->second.info.profile_data.firebase_uid);
  }
  if (const auto it = absent_.find(participant_id); it != absent_.end()) {
    return kivo_core::interned_text::intern(it->second.profile_data.firebase_uid);
  }
  return 0;
}

const PresenceParticipant* PresenceManager::participant(const std::string& participant_id) const {
  if (sharer_ && participant_id == sharer_id_) return &*sharer_;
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
