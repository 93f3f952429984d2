/*
 * Tracks who takes part in a shared session and keeps the avatars drawn for them in step.
 * Participant lists, selections and roles enter through SessionPresence, which passes them to its
 * PresenceManager, brings the avatars up to date where they are affected and then notifies
 * observers. Updates are ignored until start_sharing or join has created the manager, and again
 * after end. Choosing a menu item changes no role here; the choice is only emitted as an event.
 */
#include "terminal/shared_session/presence.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <tuple>
#include <unordered_set>

#include "core/app_context_impl.h"
#include "features/feature_flag.h"
#include "log.h"

namespace kivo::terminal::shared_session {
namespace {
constexpr std::string_view log_target = "kivo::terminal::shared_session::presence_manager";
}  // namespace

// Local and sharer ids are made equal, which is what is_sharer_side tests. The sharer_ entry stays
// empty, because the local user is not listed as a participant, and local_role_ stays unset.
PresenceManager PresenceManager::for_sharer(std::string sharer_id, kivo_core::interned_text::Key local_user_uid) {
  PresenceManager presence(sharer_id);
  presence.sharer_id_ = std::move(sharer_id);
  presence.local_user_uid_ = local_user_uid;
  return presence;
}

PresenceManager::PresenceManager(std::string local_participant_id, kivo_core::interned_text::Key local_user_uid,
                                 const protocol::ParticipantList& joined)
    : local_id_(std::move(local_participant_id)), local_user_uid_(local_user_uid), local_role_(protocol::Role::Reader) {
  // Setting the id first keeps update_participants from taking its branch for a sharer not yet
  // known. The sharer's colour is reserved before any viewer gets one, so the sharer has the first
  // palette colour.
  sharer_id_ = joined.sharer.info.id;
  sharer_ = PresenceParticipant{joined.sharer.info, pick_color(), std::nullopt};
  used_colors_.insert(sharer_->color);
  update_participants(joined);
}

// Only proposes a colour: the caller must insert it into used_colors_ before the next call, or two
// participants would get the same one.
Rgba PresenceManager::pick_color() const {
  for (const auto& color : participant_palette) {
    if (!used_colors_.contains(color)) return color;
  }
  // One generator per thread, seeded on first use. Three bytes of a single draw become red, green
  // and blue.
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
  // Only the info is replaced, so the sharer keeps the same colour across lists.
  if (sharer_) sharer_->info = list.sharer.info;
  for (const auto& viewer : list.viewers) {
    const auto& id = viewer.info.id;
    // A viewer leaves by being listed as not present. The colour goes back to the pool, read from
    // the entry before the entry is erased, and the info moves to absent_ so that
    // participant_user_uid can still answer for someone who left.
    if (!viewer.is_present) {
      if (const auto it = participants_.find(id); it != participants_.end()) {
        used_colors_.erase(it->second.color);
        participants_.erase(it);
      }
      absent_[id] = viewer.info;
      continue;
    }
    absent_.erase(id);
    // The local user appears in the list too, but only the role is taken from it; an entry would
    // give the user an avatar and a colour of their own.
    if (id == local_id_) {
      local_role_ = viewer.role;
      continue;
    }
    // A known viewer is updated in place and keeps the colour; only a newcomer reaches the colour
    // choice below.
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

// Builds the index from scratch, so selections that changed and participants who left need no
// separate removal. A block selected by two participants lists both ids, the sharer's first if it
// is one of them. Must run after each change to the participants or their selections.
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
  // The local user has no entry, so an update about them finds nothing and is dropped without a
  // warning.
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
  // Checked first because the local user is never in participants_ and would otherwise be reported
  // as unknown.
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
  // A request for the role the participant already holds is not recorded. Otherwise the newest
  // request replaces an earlier one, so there is at most one per participant.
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

// The pointer refers to the stored entry and must not be kept beyond an update that removes the
// participant. The local user's own id gives null.
const PresenceParticipant* PresenceManager::participant(const std::string& participant_id) const {
  if (sharer_ && participant_id == sharer_id_) return &*sharer_;
  const auto it = participants_.find(participant_id);
  return it == participants_.end() ? nullptr : &it->second;
}

// The first item is the name, with no action. Without a role it stays the only one; otherwise a
// single item offers the switch to the opposite role, so an Executor gets "Make viewer".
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

std::string avatar_initials(std::string_view display_name) {
  std::string out;
  bool at_word_start = true;
  int letters = 0;
  for (std::size_t i = 0; i < display_name.size();) {
    const auto byte = static_cast<unsigned char>(display_name[i]);
    // The lead byte gives the length of a UTF-8 character: 0xC3 >> 5 is 6, so two bytes. A byte
    // that starts no valid sequence counts as one, which keeps the loop advancing.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    // A character cut off at the end of the name must not carry the index past it.
    length = std::min(length, display_name.size() - i);
    if (byte == ' ' || byte == '\t') {
      at_word_start = true;
    } else if (at_word_start) {
      at_word_start = false;
      // A letter of another script is kept as it stands.
      if (length == 1) {
        out.push_back(static_cast<char>(std::toupper(byte)));
      } else {
        out.append(display_name.substr(i, length));
      }
      // Stops after the second word: "ana de la cruz" gives "AD". A name of blanks alone leaves
      // the result empty and ends as "?".
      if (++letters == 2) break;
    }
    i += length;
  }
  return out.empty() ? std::string("?") : out;
}

void SessionPresence::start_sharing(std::string sharer_participant_id, kivo_core::interned_text::Key local_user_uid,
                                    Context& cx) {
  presence_ = PresenceManager::for_sharer(std::move(sharer_participant_id), local_user_uid);
  // Must be set before sync_avatars, which reads it to decide whether avatars carry roles.
  sharer_side_ = true;
  open_menu_.reset();
  sync_avatars();
  cx.notify();
}

void SessionPresence::join(std::string viewer_id, kivo_core::interned_text::Key local_user_uid,
                           const protocol::ParticipantList& list, Context& cx) {
  presence_.emplace(std::move(viewer_id), local_user_uid, list);
  sharer_side_ = false;
  open_menu_.reset();
  sync_avatars();
  cx.notify();
}

void SessionPresence::update_participants(const protocol::ParticipantList& list, Context& cx) {
  if (!presence_) return;
  presence_->update_participants(list);
  sync_avatars();
  cx.notify();
}

// The avatars are not rebuilt, since they hold nothing that depends on a selection.
void SessionPresence::update_presence(const protocol::ParticipantPresenceUpdate& update, Context& cx) {
  if (!presence_) return;
  presence_->update_presence(update);
  cx.notify();
}

void SessionPresence::set_participant_role(const std::string& participant_id, protocol::Role role, Context& cx) {
  if (!presence_) return;
  // Only the sharer may change roles, so only the sharer's avatars carry one.
  if (sharer_side_) {
    // The qualifier is needed because the member of the same name hides the free function.
    shared_session::set_participant_role(*presence_, avatars_, participant_id, role);
  } else {
    presence_->set_role(participant_id, role);
  }
  cx.notify();
}

void SessionPresence::end(Context& cx) {
  // Ending twice, or without a session, does not notify observers again.
  if (!presence_ && avatars_.empty()) return;
  presence_.reset();
  avatars_.clear();
  open_menu_.reset();
  open_menu_items_.clear();
  cx.notify();
}

void SessionPresence::open_menu(const std::string& participant_id, Context& cx) {
  const auto it = avatars_.find(participant_id);
  if (it == avatars_.end()) return;
  open_menu_ = participant_id;
  // The items are a copy made now; a later role change does not alter them, which is why choose
  // checks again.
  open_menu_items_ = it->second.menu_items();
  cx.notify();
}

void SessionPresence::close_menu(Context& cx) {
  if (!open_menu_) return;
  open_menu_.reset();
  open_menu_items_.clear();
  cx.notify();
}

void SessionPresence::choose(const ParticipantAvatarMenuAction& action, Context& cx) {
  // Only what the avatar offers now goes on: a menu opened before the role changed asks nothing.
  bool offered = false;
  if (const auto it = avatars_.find(action.participant_id); it != avatars_.end()) {
    const auto items = it->second.menu_items();
    // If a menu was opened on a Reader who has since become an Executor, it still holds the
    // Executor action while the fresh items offer Reader. Nothing matches, so the menu closes and
    // no event is emitted. The name item has no action and can never match.
    offered = std::any_of(items.begin(), items.end(), [&](const MenuItem& item) { return item.action == action; });
  }
  close_menu(cx);
  if (offered) cx.emit(SessionPresenceEvent{action});
}

// Builds a new map and swaps it in, so avatars of departed participants vanish without a search
// for them. Pointers handed out by shown() are invalid afterwards. A menu whose participant is
// gone closes with it.
void SessionPresence::sync_avatars() {
  if (!presence_) {
    avatars_.clear();
    return;
  }
  std::map<std::string, ParticipantAvatar> next;
  const auto add = [&](const PresenceParticipant& p, std::optional<protocol::Role> role) {
    ParticipantAvatar avatar{p.info.id, p.info.profile_data.display_name, avatar_image_url(p.info.profile_data), role};
    next.emplace(p.info.id, std::move(avatar));
  };
  if (const auto& sharer = presence_->sharer()) add(*sharer, std::nullopt);
  for (const auto& [id, p] : presence_->participants()) add(p, sharer_side_ ? p.role : std::nullopt);
  avatars_ = std::move(next);
  if (open_menu_ && !avatars_.contains(*open_menu_)) {
    open_menu_.reset();
    open_menu_items_.clear();
  }
}

std::vector<SessionPresence::Shown> SessionPresence::shown() const {
  std::vector<Shown> out;
  if (!presence_) return out;
  const bool acls = kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SessionSharingAcls);
  // A key of 0 means the local account is unknown; local_uid is then empty and nobody is filtered
  // out as the local user.
  const auto local_key = presence_->participant_user_uid(presence_->local_id());
  const std::string local_uid = local_key ? kivo_core::interned_text::resolve(local_key) : std::string();
  std::unordered_set<std::string> seen;
  const auto keep = [&](const PresenceParticipant& p) {
    const auto it = avatars_.find(p.info.id);
    if (it == avatars_.end()) return;
    if (acls) {
      const std::string& uid = p.info.profile_data.firebase_uid;
      // Without an account id duplicates cannot be detected, so the participant is still shown,
      // with a warning.
      if (uid.empty()) {
        log::get("kivo::terminal::view::shared_session::adapter")->warn("Couldn't find firebase_uid for viewer {}", p.info.id);
      } else if ((!local_uid.empty() && uid == local_uid) || !seen.insert(uid).second) {
        return;
      }
    }
    out.push_back({&it->second, p.color});
  };
  if (const auto& sharer = presence_->sharer()) keep(*sharer);
  std::vector<const PresenceParticipant*> viewers;
  for (const auto& [id, p] : presence_->participants()) viewers.push_back(&p);
  // The map has no stable order, so viewers are sorted by name, with the id settling equal names.
  // This also decides which entry of an account that joined twice is kept: the first one to reach
  // keep, the sharer before any viewer.
  std::sort(viewers.begin(), viewers.end(), [](const PresenceParticipant* a, const PresenceParticipant* b) {
    return std::tie(a->info.profile_data.display_name, a->info.id) < std::tie(b->info.profile_data.display_name, b->info.id);
  });
  for (const auto* p : viewers) keep(*p);
  return out;
}

}  // namespace kivo::terminal::shared_session
