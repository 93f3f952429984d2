#include "interned_text/interned_text.h"

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "fatal.h"

namespace kivo_core::interned_text {
namespace {

// A power of two well above the core count, so writers of different texts seldom share a lock.
constexpr Key shard_count = 32;

struct Shard {
  std::shared_mutex mutex;
  std::deque<std::string> texts;  // stable addresses: the index keys view into them
  std::unordered_map<std::string_view, Key> index;
};

std::array<Shard, shard_count>& shards() {
  static auto* table = new std::array<Shard, shard_count>;  // lives for the whole run
  return *table;
}

// Keys are 1 + local position * shards + shard, so the shard of a key is found from the key.
Key shard_of_text(std::string_view text) { return std::hash<std::string_view>{}(text) % shard_count; }

}  // namespace

Key intern(std::string_view text) {
  Key shard_index = shard_of_text(text);
  Shard& shard = shards()[shard_index];
  {
    std::shared_lock lock(shard.mutex);
    if (auto found = shard.index.find(text); found != shard.index.end()) return found->second;
  }
  std::unique_lock lock(shard.mutex);
  if (auto found = shard.index.find(text); found != shard.index.end()) return found->second;
  std::uint64_t wide = 1 + static_cast<std::uint64_t>(shard.texts.size()) * shard_count + shard_index;
  if (wide > UINT32_MAX) kivo::fatal("String interner ran out of keys");
  Key key = static_cast<Key>(wide);
  const std::string& stored = shard.texts.emplace_back(text);
  shard.index.emplace(stored, key);
  return key;
}

std::string resolve(Key key) {
  if (key == 0) kivo::fatal("Key out of bounds");
  Key position = key - 1;
  Shard& shard = shards()[position % shard_count];
  std::shared_lock lock(shard.mutex);
  std::size_t local = position / shard_count;
  if (local >= shard.texts.size()) kivo::fatal("Key out of bounds");
  return shard.texts[local];
}

}  // namespace kivo_core::interned_text
