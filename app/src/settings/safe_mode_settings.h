// The safe-mode settings group: whether secrets in terminal output are redacted. One value for
// the whole program, read from any thread (the terminal model reads it on the PTY thread when it
// builds its grids); changes reach listeners, and `follow_in_terminal` carries them to one
// terminal's alternate screen and block list under that terminal's lock.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <string_view>
#include <system_error>
#include <vector>

#include "sync/fair_mutex.h"
#include "user_preferences/user_preferences.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace blocks {
class BlockList;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::safe_mode_settings {

inline constexpr std::string_view log_target = "kivo::terminal::safe_mode_settings";

struct SafeModeEnabled {
  static constexpr std::string_view type_name = "SafeModeEnabled";
  static constexpr std::string_view storage_key = "SafeModeEnabled";
  bool value = false;
};

class SafeModeSettings {
 public:
  using Listener = std::function<void(bool safe_mode_enabled)>;

  // Stops the listener when dropped.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    friend class SafeModeSettings;
    explicit Subscription(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
  };

  static SafeModeSettings& instance();

  // Reads the stored value from `store`, which later changes are written to; a stored value that
  // is not a JSON bool is logged and the default (false) used.
  void load(std::shared_ptr<kivo_core::user_preferences::UserPreferences> store);
  // Writes the value (when a store is loaded), then tells the listeners if it changed. On a write
  // failure nothing changes and the error is returned.
  std::expected<void, std::error_code> set_safe_mode_enabled(bool on);
  bool safe_mode_enabled() const;
  // Secrets are shown in clear: the setting is off.
  static bool is_safe_mode_disabled() { return !instance().safe_mode_enabled(); }

  // Called on the thread that changes the setting, after the change.
  [[nodiscard]] Subscription subscribe(Listener listener);

 private:
  SafeModeSettings() = default;
  void unsubscribe(std::uint64_t id);

  mutable std::mutex mutex_;
  SafeModeEnabled enabled_;
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> store_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const Listener>>> listeners_;
  std::uint64_t next_id_ = 1;
};

// Keeps one terminal's grids in step with the setting: on each change, under `lock`, the
// alternate screen scans (or stops scanning) for secrets and the block list redacts (or stops).
// The model, list and lock must outlive the subscription.
[[nodiscard]] SafeModeSettings::Subscription follow_in_terminal(model::TerminalModel& model,
                                                               model::blocks::BlockList& blocks,
                                                               sync::FairMutex& lock);

}  // namespace kivo::terminal::safe_mode_settings
