// The settings' view of the user-preference store: what is stored, served from memory, with the
// disk writes done in order on a writer thread of their own.
//
// Contract:
// - `stored_text`, `write` and `remove` are called on the UI thread. A key's text is read from
//   the preference store the first time it is asked for and kept; after that `write` and `remove`
//   change the kept text at once and queue the disk operation, so the UI thread never waits on the
//   disk and the next `stored_text` sees the change.
// - The writer thread applies the queued operations in order; an operation whose key has a later
//   one queued is skipped, since only the last one decides what is stored. Keeping other processes
//   (a second instance, the crash-recovery child) from interleaving their writes of the same file is
//   the preference store's own business.
// - A failed operation is reported through the poster on the UI thread as a `WriteFailure` that
//   carries what the store really holds for the key; the kept text follows it once no later
//   operation of that key is still queued, and so does the setting (`on_write_failed`).
// - `flush` waits until every queued operation has been applied; the destructor flushes.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "user_preferences/user_preferences.h"

namespace kivo_core::settings {

struct WriteFailure {
  std::string storage_key;
  std::error_code error;
  bool was_removal = false;
  // What the store holds for the key after the failure; absent when it holds nothing.
  std::optional<std::string> stored;
  // True when a later operation of the same key is still queued: that one decides the value.
  bool superseded = false;
};

class SettingsStore {
 public:
  // Runs a task on the UI thread.
  using Poster = std::function<void(std::function<void()>)>;
  using FailureSink = std::function<void(const WriteFailure&)>;

  SettingsStore(std::shared_ptr<user_preferences::UserPreferences> store, Poster post_to_ui);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The stored text of a key. An error when the store cannot be reached (not kept: the next call
  // asks again).
  std::expected<std::optional<std::string>, std::error_code> stored_text(std::string_view key);
  void write(std::string_view key, std::string text);
  void remove(std::string_view key);

  // UI thread; called for each failed operation after the kept text has followed the store.
  void set_failure_sink(FailureSink sink) { failure_sink_ = std::move(sink); }
  // Any thread: returns once every operation queued before the call is on disk (or failed). The
  // failures' reports may still be waiting on the UI thread.
  void flush();

 private:
  struct Operation {
    std::string key;
    std::optional<std::string> text;  // absent: remove
    std::uint64_t sequence;
  };
  struct Kept {
    std::optional<std::string> text;
    std::uint64_t last_queued = 0;  // sequence of the newest queued operation of the key
  };

  void enqueue(std::string key, std::optional<std::string> text);
  void run_writer();
  std::expected<void, std::error_code> apply(const Operation& op);
  void report_failure(WriteFailure failure, std::uint64_t sequence);

  std::shared_ptr<user_preferences::UserPreferences> store_;
  Poster post_to_ui_;
  FailureSink failure_sink_;

  // UI thread only.
  std::unordered_map<std::string, Kept> kept_;
  std::uint64_t next_sequence_ = 1;

  // Shared with the writer thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Operation> queue_;
  std::unordered_map<std::string, std::uint64_t> newest_queued_;  // key to the sequence of its newest operation
  bool busy_ = false;
  bool stopping_ = false;
  // Shared with the UI tasks the writer posts; cleared when the store goes, so a late report is dropped.
  std::shared_ptr<SettingsStore*> self_;
  std::thread writer_;
};

}  // namespace kivo_core::settings
