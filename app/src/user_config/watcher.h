// A debounced, recursive watcher of one folder tree over inotify.
//
// One watch per folder; folders created later are watched as they appear. Events are collected
// from the first one on and delivered as one batch once the delay has passed. A kernel queue
// overflow loses events, so the batch then reports `overflowed` and the receiver reloads
// everything. Running out of inotify watches is logged and the rest of the tree is still watched.
// The handler runs on the watcher's own thread; dropping the watcher stops and joins it.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace kivo::user_config {

struct WatchEvent {
  enum class Kind { Create, Modify, Remove } kind;
  std::filesystem::path path;
};

struct WatchBatch {
  std::vector<WatchEvent> events;
  bool overflowed = false;
};

class DebouncedWatcher {
 public:
  using Handler = std::function<void(WatchBatch)>;
  // Fails when the root cannot be watched (for instance, it does not exist).
  static std::expected<std::unique_ptr<DebouncedWatcher>, std::error_code> watch(std::filesystem::path root,
                                                                                std::chrono::milliseconds delay,
                                                                                Handler handler);
  ~DebouncedWatcher();
  DebouncedWatcher(const DebouncedWatcher&) = delete;
  DebouncedWatcher& operator=(const DebouncedWatcher&) = delete;

 private:
  struct State;
  explicit DebouncedWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// KIVO_CONFIG_WATCHER_DELAY_MS as an unsigned 32-bit number of milliseconds ("+" allowed); 1000
// when absent or not such a number. Read once per process.
std::chrono::milliseconds config_watcher_delay();
std::chrono::milliseconds parse_watcher_delay(const char* text);

}  // namespace kivo::user_config
