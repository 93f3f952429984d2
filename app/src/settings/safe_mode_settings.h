// The safe-mode settings group: whether secrets in terminal output are redacted.
//
// The group lives on the UI thread like every group. The terminal model reads the value on the PTY
// thread when it builds its grids, so the group's value is mirrored in `SafeModeMirror`, a
// process-wide cell that any thread reads; the mirror follows the group's events (registered with
// the group) and tells its listeners, and `follow_in_terminal` carries a change to one terminal's
// alternate screen and block list under that terminal's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "settings/declare.h"
#include "sync/fair_mutex.h"

namespace kivo::terminal::model {
class TerminalModel;
namespace blocks {
class BlockList;
}
}  // namespace kivo::terminal::model

namespace kivo::terminal::safe_mode_settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;

inline constexpr std::string_view log_target = "kivo::terminal::safe_mode_settings";

struct SafeModeEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "SafeModeEnabled", storage_key = "SafeModeEnabled";
  static bool default_value() { return false; }
};

// Any thread.
class SafeModeMirror {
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
    friend class SafeModeMirror;
    explicit Subscription(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
  };

  static SafeModeMirror& instance();

  bool safe_mode_enabled() const;
  // Takes the group's value; tells the listeners (on the calling thread, outside the lock) when
  // it changed.
  void follow(bool enabled);
  [[nodiscard]] Subscription subscribe(Listener listener);

 private:
  SafeModeMirror() = default;
  void unsubscribe(std::uint64_t id);

  mutable std::mutex mutex_;
  bool enabled_ = SafeModeEnabled::default_value();
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const Listener>>> listeners_;
  std::uint64_t next_id_ = 1;
};

struct SafeModeSettings : SettingsGroup<SafeModeSettings, SafeModeEnabled> {
  static constexpr std::string_view log_target = safe_mode_settings::log_target;
  using SettingsGroup::SettingsGroup;

  // Any thread: secrets are shown in clear.
  static bool is_safe_mode_disabled() { return !SafeModeMirror::instance().safe_mode_enabled(); }
};

// Registers the group and keeps the mirror in step with it.
kivoui::core::ModelHandle<SafeModeSettings> register_safe_mode_settings(kivoui::core::AppContext& app);

// Keeps one terminal's grids in step with the setting: on each change, under `lock`, the
// alternate screen scans (or stops scanning) for secrets and the block list redacts (or stops).
// The model, list and lock must outlive the subscription.
[[nodiscard]] SafeModeMirror::Subscription follow_in_terminal(model::TerminalModel& model,
                                                             model::blocks::BlockList& blocks, sync::FairMutex& lock);

}  // namespace kivo::terminal::safe_mode_settings
