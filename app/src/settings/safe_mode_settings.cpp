/*
 * Copies the group's safe-mode value into a mutex-guarded cell and passes changes on to listeners.
 * Registration seeds the cell and then subscribes to the group's events; each event reads the
 * group again and calls `follow`. A terminal joins through `follow_in_terminal` and leaves when
 * its subscription is dropped.
 */
#include "settings/safe_mode_settings.h"

#include <algorithm>

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::safe_mode_settings {
namespace {

// Holds the subscription through which the mirror follows the group.
struct SafeModeFollower {};

}  // namespace

SafeModeMirror::Subscription& SafeModeMirror::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The listener held so far is removed first; overwriting its id would leave it registered with
    // nothing able to remove it.
    if (id_ != 0) SafeModeMirror::instance().unsubscribe(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

SafeModeMirror::Subscription::~Subscription() {
  if (id_ != 0) SafeModeMirror::instance().unsubscribe(id_);
}

SafeModeMirror& SafeModeMirror::instance() {
  static SafeModeMirror mirror;
  return mirror;
}

bool SafeModeMirror::safe_mode_enabled() const {
  std::lock_guard guard(mutex_);
  return enabled_;
}

void SafeModeMirror::follow(bool enabled) {
  std::vector<std::shared_ptr<const Listener>> listeners;
  {
    std::lock_guard guard(mutex_);
    // An event that leaves the value as it was stops here, so listeners hear real changes only.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Copying the shared pointers keeps each function object alive through the calls below, even
    // if it is unsubscribed while they run.
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  // Outside the lock: a listener may read the setting or take a terminal's lock.
  for (const auto& listener : listeners) (*listener)(enabled);
}

SafeModeMirror::Subscription SafeModeMirror::subscribe(Listener listener) {
  std::lock_guard guard(mutex_);
  // Ids start at 1, so 0 can mark a subscription that holds nothing, whether default-built or
  // moved from.
  const std::uint64_t id = next_id_++;
  listeners_.emplace_back(id, std::make_shared<const Listener>(std::move(listener)));
  return Subscription(id);
}

void SafeModeMirror::unsubscribe(std::uint64_t id) {
  std::lock_guard guard(mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

kivoui::core::ModelHandle<SafeModeSettings> register_safe_mode_settings(kivoui::core::AppContext& app) {
  auto group = kivo::settings::register_group<SafeModeSettings>(app);
  // Events report later changes only; without this first call the mirror would keep its default of
  // false whatever value was loaded.
  SafeModeMirror::instance().follow(app.read_model(group).get<SafeModeEnabled>());
  auto follower = app.add_singleton_model<SafeModeFollower>([](auto&) { return SafeModeFollower{}; });
  app.update_model(follower, [&](SafeModeFollower&, kivoui::core::ModelContext<SafeModeFollower>& cx) {
    cx.subscribe<SafeModeSettings::Event>(group, [group](SafeModeFollower&, const SafeModeSettings::Event&, auto& mcx) {
      SafeModeMirror::instance().follow(mcx.app.read_model(group).template get<SafeModeEnabled>());
    });
  });
  return group;
}

SafeModeMirror::Subscription follow_in_terminal(model::TerminalModel& model, model::blocks::BlockList& blocks,
                                                sync::FairMutex& lock) {
  // Subscribing does not run the listener, so the current value is not applied here; the terminal
  // gets later changes only.
  return SafeModeMirror::instance().subscribe([&model, &blocks, &lock](bool enabled) {
    std::lock_guard guard(lock);
    // The screen takes a skip flag, hence the inversion: enabling safe mode passes false here and
    // true to the block list.
    model.alt_screen().set_skip_secret_scan(!enabled);
    blocks.set_secret_redaction(enabled);
  });
}

}  // namespace kivo::terminal::safe_mode_settings
