// A concurrent hash map split into shards, each behind its own readers-writer lock.
//
// `get_or_compute` keeps the key's shard write-locked while it computes a missing value, so two
// callers never compute the same entry at once and each value is computed at most once.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <unordered_map>

#include "assets/sip_hash.h"

namespace kivoui::fonts {

template <typename K, typename V, typename Hash = std::hash<K>, std::size_t Shards = 16>
class ShardedMap {
 public:
  ShardedMap() {
    std::random_device random;
    k0_ = (std::uint64_t{random()} << 32) | random();
    k1_ = (std::uint64_t{random()} << 32) | random();
  }

  template <typename F>
  V get_or_compute(const K& key, F&& compute) {
    Shard& shard = shard_of(key);
    std::unique_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it != shard.map.end()) return it->second;
    return shard.map.emplace(key, compute()).first->second;
  }

  std::optional<V> get(const K& key) const {
    const Shard& shard = shard_of(key);
    std::shared_lock lock(shard.mutex);
    auto it = shard.map.find(key);
    if (it == shard.map.end()) return std::nullopt;
    return it->second;
  }

  void insert(const K& key, V value) {
    Shard& shard = shard_of(key);
    std::unique_lock lock(shard.mutex);
    shard.map.insert_or_assign(key, std::move(value));
  }

  bool erase(const K& key) {
    Shard& shard = shard_of(key);
    std::unique_lock lock(shard.mutex);
    return shard.map.erase(key) > 0;
  }

 private:
  struct Shard {
    mutable std::shared_mutex mutex;
    std::unordered_map<K, V, Hash> map;
  };

  std::size_t index(const K& key) const {
    assets::SipHasher13 hasher(k0_, k1_);
    hasher.write_u64(static_cast<std::uint64_t>(Hash{}(key)));
    return static_cast<std::size_t>(hasher.finish() % Shards);
  }
  Shard& shard_of(const K& key) { return shards_[index(key)]; }
  const Shard& shard_of(const K& key) const { return shards_[index(key)]; }

  std::uint64_t k0_ = 0, k1_ = 0;
  std::array<Shard, Shards> shards_;
};

// Hash of a pair or tuple of hashable parts.
struct PairHash {
  template <typename A, typename B>
  std::size_t operator()(const std::pair<A, B>& p) const {
    const std::size_t a = std::hash<A>{}(p.first), b = std::hash<B>{}(p.second);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
  }
};

}  // namespace kivoui::fonts
