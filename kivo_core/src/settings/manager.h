// The settings registry: every registered setting by storage key, with its metadata and the
// operations bound to the group that holds it, so that code knowing only a storage key and a JSON
// text (cloud sync, sign-out, settings import) can apply, compare and clear any setting.
//
// `Context` is the application context the operations run in. The manager is itself a singleton
// model of that context; groups register their settings with it (group.h), and it re-announces
// every group change as one `SettingsManagerEvent` per registered setting of that group. UI
// thread only; no locks.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting.h"

namespace kivo_core::settings::manager {

struct SettingMetadata {
  SupportedPlatforms supported_platforms;
  std::string default_value;  // JSON text
  SyncToCloud sync_to_cloud;
};

// Emitted by the manager for each registered setting of a group that changed.
struct SettingsManagerEvent {
  std::string storage_key;
  SyncToCloud sync_to_cloud;
};

template <class Context>
class SettingsManager {
 public:
  using UpdateFn = std::function<std::expected<void, SettingsError>(std::string json, bool from_cloud, Context&)>;
  using ClearFn = std::function<std::expected<void, SettingsError>(Context&)>;
  using EqualsFn = std::expected<bool, SettingsError> (*)(std::string_view first, std::string_view second);
  using SyncableFn = std::function<bool(Context&)>;
  // The current value's JSON text as it may be synced.
  using CloudValueFn = std::function<std::expected<std::string, SettingsError>(Context&)>;
  // Brings a setting back to what the store holds after a failed write.
  using FollowStoredFn = std::function<void(const std::optional<std::string>& stored, Context&)>;

  struct Operations {
    UpdateFn update;
    ClearFn clear;
    EqualsFn equals = nullptr;
    SyncableFn is_syncable;
    CloudValueFn cloud_value;
    FollowStoredFn follow_stored;
  };

  // Replaces every earlier entry of the key.
  void file(std::string_view key, Operations ops, SettingMetadata metadata) {
    std::string k(key);
    updates_.insert_or_assign(k, std::move(ops.update));
    clears_.insert_or_assign(k, std::move(ops.clear));
    equals_.insert_or_assign(k, ops.equals);
    syncables_.insert_or_assign(k, std::move(ops.is_syncable));
    cloud_values_.insert_or_assign(k, std::move(ops.cloud_value));
    follow_stored_.insert_or_assign(k, std::move(ops.follow_stored));
    metadata_.insert_or_assign(std::move(k), std::move(metadata));
  }

  const SettingMetadata* metadata(std::string_view key) const {
    auto found = metadata_.find(key);
    return found == metadata_.end() ? nullptr : &found->second;
  }
  const std::map<std::string, SettingMetadata, std::less<>>& all_metadata() const { return metadata_; }

  // Synced even while the user's settings sync is off; false for Never and unknown keys.
  bool is_always_synced(std::string_view key) const {
    const SettingMetadata* found = metadata(key);
    return found && found->sync_to_cloud.always_sync();
  }

  std::expected<bool, SettingsError> is_syncable(std::string_view key, Context& context) const {
    auto found = syncables_.find(key);
    if (found == syncables_.end()) return unknown("is_syncable", key);
    return found->second(context);
  }

  // Parses `json` as the setting's value and sets it (reason FromCloud when `from_cloud`). A cloud
  // value that would widen what runs without the user is not applied but held until
  // `confirm_held` (the error says so).
  std::expected<void, SettingsError> update(std::string_view key, std::string json, bool from_cloud,
                                            Context& context) {
    auto found = updates_.find(key);
    if (found == updates_.end()) return unknown("update", key);
    std::string kept = from_cloud ? json : std::string();
    auto updated = found->second(std::move(json), from_cloud, context);
    if (!updated && updated.error().kind == SettingsError::Kind::HeldForConfirmation) {
      held_.insert_or_assign(std::string(key), std::move(kept));
    } else if (updated) {
      held_.erase(std::string(key));
    }
    return updated;
  }

  // Cloud values waiting for the user, by storage key (JSON texts).
  const std::map<std::string, std::string, std::less<>>& held_cloud_values() const { return held_; }
  // The user accepted the held value of `key`: it is applied as the user's own change.
  std::expected<void, SettingsError> confirm_held(std::string_view key, Context& context) {
    auto found = held_.find(key);
    if (found == held_.end()) return unknown("held value", key);
    std::string text = std::move(found->second);
    held_.erase(found);
    return update(key, std::move(text), /*from_cloud=*/false, context);
  }
  void discard_held(std::string_view key) {
    if (auto found = held_.find(key); found != held_.end()) held_.erase(found);
  }

  std::expected<std::string, SettingsError> cloud_value(std::string_view key, Context& context) const {
    auto found = cloud_values_.find(key);
    if (found == cloud_values_.end()) return unknown("cloud_value", key);
    return found->second(context);
  }

  std::expected<bool, SettingsError> equals(std::string_view key, std::string_view first,
                                            std::string_view second) const {
    auto found = equals_.find(key);
    if (found == equals_.end()) return unknown("equals", key);
    return found->second(first, second);
  }

  // Sign-out: removes the local value of every synced setting and resets it to its default; Never
  // settings are left alone. Runs them all; gives the failures.
  std::vector<SettingsError> clear_all(Context& context) const {
    std::vector<SettingsError> failures;
    for (const auto& [key, clear] : clears_) {
      if (auto cleared = clear(context); !cleared) failures.push_back(cleared.error());
    }
    return failures;
  }
  std::expected<void, SettingsError> clear(std::string_view key, Context& context) const {
    auto found = clears_.find(key);
    if (found == clears_.end()) return unknown("clear", key);
    return found->second(context);
  }

  // After a failed write of `key`: the setting takes what the store holds.
  void follow_stored(std::string_view key, const std::optional<std::string>& stored, Context& context) const {
    if (auto found = follow_stored_.find(key); found != follow_stored_.end()) found->second(stored, context);
  }

 private:
  static std::unexpected<SettingsError> unknown(std::string_view what, std::string_view key) {
    return std::unexpected(SettingsError{SettingsError::Kind::UnknownKey,
                                         "no " + std::string(what) + " fn registered for storage key " + std::string(key)});
  }

  std::map<std::string, UpdateFn, std::less<>> updates_;
  std::map<std::string, ClearFn, std::less<>> clears_;
  std::map<std::string, EqualsFn, std::less<>> equals_;
  std::map<std::string, SyncableFn, std::less<>> syncables_;
  std::map<std::string, CloudValueFn, std::less<>> cloud_values_;
  std::map<std::string, FollowStoredFn, std::less<>> follow_stored_;
  std::map<std::string, std::string, std::less<>> held_;
  std::map<std::string, SettingMetadata, std::less<>> metadata_;
};

}  // namespace kivo_core::settings::manager
