// Per-setting operations looked up by storage key, as the settings manager keeps them.
//
// `Context` is what the operations receive (the application context). A lookup of a key with
// no operation registered is an error value naming the key, never a program stop. Used on the
// UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kivo_core::settings {

// Whether a setting follows the user's settings-sync switch (Yes) or syncs regardless (No).
enum class RespectUserSyncSetting : std::uint8_t { Yes = 0, No = 1 };

struct SyncToCloud {
  enum class Mode : std::uint8_t { Globally = 0, PerPlatform = 1, Never = 2 };
  Mode mode = Mode::Never;
  RespectUserSyncSetting respect = RespectUserSyncSetting::Yes;  // meaningless for Never
  friend bool operator==(const SyncToCloud&, const SyncToCloud&) = default;
};

template <typename Context>
class SettingsRegistry {
 public:
  using IsSyncableFn = std::function<bool(Context&)>;
  using UpdateFn = std::function<std::expected<void, std::string>(nlohmann::json value, bool from_cloud, Context&)>;
  using EqualsFn = std::function<std::expected<bool, std::string>(std::string_view stored, std::string_view given)>;

  // Replaces whatever the key had.
  void register_setting(std::string key, SyncToCloud sync, IsSyncableFn is_syncable, UpdateFn update,
                        EqualsFn equals) {
    sync_modes_[key] = sync;
    is_syncable_fns_[key] = std::move(is_syncable);
    update_fns_[key] = std::move(update);
    equals_fns_[std::move(key)] = std::move(equals);
  }

  // True for keys registered to sync globally or per platform; false for Never and for keys
  // that are not registered.
  bool syncs_to_cloud(std::string_view key) const {
    auto found = sync_modes_.find(key);
    return found != sync_modes_.end() && found->second.mode != SyncToCloud::Mode::Never;
  }

  std::expected<bool, std::string> is_syncable(std::string_view key, Context& context) const {
    auto found = is_syncable_fns_.find(key);
    if (found == is_syncable_fns_.end() || !found->second) {
      return std::unexpected("no is_syncable fn registered for storage key " + std::string(key));
    }
    return found->second(context);
  }

  // Consumes `value` whether or not an operation is registered.
  std::expected<void, std::string> update(std::string_view key, nlohmann::json value, bool from_cloud,
                                          Context& context) const {
    nlohmann::json consumed = std::move(value);
    auto found = update_fns_.find(key);
    if (found == update_fns_.end() || !found->second) {
      return std::unexpected("no update fn registered for storage key " + std::string(key));
    }
    return found->second(std::move(consumed), from_cloud, context);
  }

  std::expected<bool, std::string> equals(std::string_view key, std::string_view stored,
                                          std::string_view given) const {
    auto found = equals_fns_.find(key);
    if (found == equals_fns_.end() || !found->second) {
      return std::unexpected("no equals fn registered for storage key " + std::string(key));
    }
    return found->second(stored, given);
  }

 private:
  std::map<std::string, SyncToCloud, std::less<>> sync_modes_;
  std::map<std::string, IsSyncableFn, std::less<>> is_syncable_fns_;
  std::map<std::string, UpdateFn, std::less<>> update_fns_;
  std::map<std::string, EqualsFn, std::less<>> equals_fns_;
};

}  // namespace kivo_core::settings
