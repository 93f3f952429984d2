#include "settings/safe_mode_settings.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "log.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::safe_mode_settings {
SafeModeSettings::Subscription& SafeModeSettings::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    if (id_ != 0) SafeModeSettings::instance().unsubscribe(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

SafeModeSettings::Subscription::~Subscription() {
  if (id_ != 0) SafeModeSettings::instance().unsubscribe(id_);
}

SafeModeSettings& SafeModeSettings::instance() {
  static SafeModeSettings settings;
  return settings;
}

void SafeModeSettings::load(std::shared_ptr<kivo_core::user_preferences::UserPreferences> store) {
  bool value = false;
  if (store) {
    const auto stored = store->read_value(SafeModeEnabled::storage_key);
    if (stored && *stored) {
      const auto parsed = nlohmann::json::parse(**stored, nullptr, /*allow_exceptions=*/false);
      if (parsed.is_boolean()) {
        value = parsed.get<bool>();
      } else {
        kivo::log::get(log_target)
            ->error("Failed to parse stored value for setting {}: expected a boolean, found {}",
                    SafeModeEnabled::storage_key, **stored);
      }
    }
  }
  std::lock_guard guard(mutex_);
  store_ = std::move(store);
  enabled_.value = value;
}

std::expected<void, std::error_code> SafeModeSettings::set_safe_mode_enabled(bool on) {
  std::vector<std::shared_ptr<const Listener>> listeners;
  {
    std::lock_guard guard(mutex_);
    if (store_) {
      if (auto written = store_->write_value(SafeModeEnabled::storage_key, on ? "true" : "false"); !written) {
        return written;
      }
    }
    if (enabled_.value == on) return {};
    enabled_.value = on;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  // Outside the lock: a listener may read the setting or take a terminal's lock.
  for (const auto& listener : listeners) (*listener)(on);
  return {};
}

bool SafeModeSettings::safe_mode_enabled() const {
  std::lock_guard guard(mutex_);
  return enabled_.value;
}

SafeModeSettings::Subscription SafeModeSettings::subscribe(Listener listener) {
  std::lock_guard guard(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_.emplace_back(id, std::make_shared<const Listener>(std::move(listener)));
  return Subscription(id);
}

void SafeModeSettings::unsubscribe(std::uint64_t id) {
  std::lock_guard guard(mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

SafeModeSettings::Subscription follow_in_terminal(model::TerminalModel& model, model::blocks::BlockList& blocks,
                                                  sync::FairMutex& lock) {
  return SafeModeSettings::instance().subscribe([&model, &blocks, &lock](bool enabled) {
    std::lock_guard guard(lock);
    model.alt_screen().set_skip_secret_scan(!enabled);
    blocks.set_secret_redaction(enabled);
  });
}

}  // namespace kivo::terminal::safe_mode_settings
