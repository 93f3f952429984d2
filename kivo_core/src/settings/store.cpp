/*
 * Serves settings from a map owned by the UI thread and hands the disk work to one writer thread,
 * with a sequence number tying the two together. An operation goes from `enqueue` through the
 * queue to `run_writer`, which applies it with the mutex released. A failure comes back as a
 * posted task that compares its sequence with the key's newest one before it touches the kept
 * text.
 */
#include "settings/store.h"

#include "log.h"

namespace kivo_core::settings {
namespace {

constexpr const char* log_target = "kivo_core::settings";

}  // namespace

SettingsStore::SettingsStore(std::shared_ptr<user_preferences::UserPreferences> store, Poster post_to_ui)
    : store_(std::move(store)),
      post_to_ui_(std::move(post_to_ui)),
      self_(std::make_shared<SettingsStore*>(this)) {
  // Started in the body, when all members are initialized, because the thread uses the mutex, the
  // queue and the flags at once.
  writer_ = std::thread([this] { run_writer(); });
}

SettingsStore::~SettingsStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();  // the writer drains the queue first: nothing set before quitting is lost
  *self_ = nullptr;
}

std::expected<std::optional<std::string>, std::error_code> SettingsStore::stored_text(std::string_view key) {
  // A kept entry without text is an answer too: the key is known to be absent, and the store is
  // not read again.
  if (auto found = kept_.find(std::string(key)); found != kept_.end()) return found->second.text;
  auto read = store_->read_value(key);
  if (!read) return std::unexpected(read.error());
  kept_[std::string(key)].text = *read;
  return *read;
}

void SettingsStore::write(std::string_view key, std::string text) { enqueue(std::string(key), std::move(text)); }

void SettingsStore::remove(std::string_view key) { enqueue(std::string(key), std::nullopt); }

void SettingsStore::enqueue(std::string key, std::optional<std::string> text) {
  const std::uint64_t sequence = next_sequence_++;
  Kept& kept = kept_[key];
  kept.text = text;
  kept.last_queued = sequence;
  {
    std::lock_guard lock(mutex_);
    // Replaces the number of an earlier queued operation: after writes 5 and 6 of one key the map
    // holds 6, so the writer skips 5.
    newest_queued_[key] = sequence;
    queue_.push_back(Operation{std::move(key), std::move(text), sequence});
  }
  wake_.notify_one();
}

void SettingsStore::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

std::expected<void, std::error_code> SettingsStore::apply(const Operation& op) {
  return op.text ? store_->write_value(op.key, *op.text) : store_->remove_value(op.key);
}

void SettingsStore::run_writer() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      if (stopping_) return;
      continue;
    }
    Operation op = std::move(queue_.front());
    queue_.pop_front();
    auto newest = newest_queued_.find(op.key);
    // The entry is there as long as an operation of the key is queued, since only the newest one
    // erases it.
    if (newest->second != op.sequence) {
      if (queue_.empty()) idle_.notify_all();
      continue;
    }
    newest_queued_.erase(newest);
    // The queue may be empty by now, so this flag is what keeps `flush` waiting while the disk
    // operation runs unlocked.
    busy_ = true;
    lock.unlock();
    auto applied = apply(op);
    if (!applied) {
      kivo::log::get(log_target)
          ->error("Failed to {} {} in the preference store: {}", op.text ? "write" : "remove", op.key,
                  applied.error().message());
      WriteFailure failure{op.key, applied.error(), !op.text, std::nullopt, false};
      if (auto stored = store_->read_value(op.key); stored) failure.stored = *stored;
      report_failure(std::move(failure), op.sequence);
    }
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

// Runs on the writer thread, so `kept_` is touched only inside the posted task.
void SettingsStore::report_failure(WriteFailure failure, std::uint64_t sequence) {
  if (!post_to_ui_) return;
  post_to_ui_([self = self_, failure = std::move(failure), sequence]() mutable {
    SettingsStore* store = *self;
    if (!store) return;
    Kept& kept = store->kept_[failure.storage_key];
    failure.superseded = kept.last_queued != sequence;
    if (!failure.superseded) kept.text = failure.stored;
    if (store->failure_sink_) store->failure_sink_(failure);
  });
}

}  // namespace kivo_core::settings
