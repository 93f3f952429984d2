// The user-preference store of a channel: one JSON object (storage key to value text) in one
// file of the channel's preference folder.
//
// Every write replaces the file whole and atomically. A file that does not parse, or nests deeper
// than any preference needs, is logged at error level and moved aside (never deleted), and the
// store starts empty. Opening a store removes the temporary files that its writers, killed
// mid-write, left behind. An in-process mutex guards a parsed cache, so a write is seen by the
// next read on any thread; the cache is reloaded when the file changes on disk. Each write and
// removal re-reads and replaces the file under an exclusive `flock` of the lock file beside it,
// so processes that share the file (a second instance, the crash-recovery child) never lose each
// other's changes.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include <nlohmann/json_fwd.hpp>

#include "user_preferences/user_preferences.h"

namespace kivoui_extras::user_preferences {

using kivo_core::user_preferences::UserPreferences;

class JsonFileUserPreferences final : public UserPreferences {
 public:
  explicit JsonFileUserPreferences(std::filesystem::path file);
  ~JsonFileUserPreferences() override;

  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override;
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override;
  std::expected<void, std::error_code> remove_value(std::string_view key) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Cache;
  std::expected<void, std::error_code> load_locked();
  std::expected<void, std::error_code> store_locked(nlohmann::json next);

  std::filesystem::path file_;
  std::filesystem::path lock_file_;
  std::mutex mutex_;
  std::unique_ptr<Cache> cache_;
};

// The store of the running channel: "user_preferences.json" in its preference folder.
std::unique_ptr<UserPreferences> for_channel();

}  // namespace kivoui_extras::user_preferences
