// Every asset the interface asked for, by source and decoded type: compiled-in files, local
// files, downloads and program-made ("raw") pictures.
//
// A request answers at once (loaded, loading, evicted or failed); files and downloads load on the
// background executor and their bytes are decoded and stored on the UI thread. Raw assets are
// capped at 320,000,000 bytes in all; past that the oldest are evicted. UI thread only: the map
// is never touched by the background jobs. Log target `kivoui::assets::asset_cache`.
#pragma once

#include <any>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "assets/asset_source.h"
#include "fatal.h"
#include "log.h"

namespace kivoui::assets {

// What a type offers to be held by the cache: decoding from bytes and a size for the raw cap.
template <class T>
struct Asset;

template <>
struct Asset<std::vector<std::uint8_t>> {
  static std::expected<std::vector<std::uint8_t>, AssetError> try_from_bytes(std::span<const std::uint8_t> bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  static std::size_t size_in_bytes(const std::vector<std::uint8_t>& v) { return v.size(); }
};

template <>
struct Asset<std::string> {
  static std::expected<std::string, AssetError> try_from_bytes(std::span<const std::uint8_t> bytes);
  static std::size_t size_in_bytes(const std::string& s) { return s.size(); }
};

using SharedAssetError = std::shared_ptr<const AssetError>;

struct AssetHandle {
  AssetSource source;
  std::type_index type;
  bool operator==(const AssetHandle&) const = default;
};

template <class T>
struct AssetState {
  struct Loading {
    AssetHandle handle;
  };
  struct Loaded {
    std::shared_ptr<const T> value;
  };
  struct Evicted {};
  struct FailedToLoad {
    SharedAssetError error;
  };
  std::variant<Loading, Loaded, Evicted, FailedToLoad> value;

  bool is_loading() const { return std::holds_alternative<Loading>(value); }
  const T* loaded() const {
    const auto* l = std::get_if<Loaded>(&value);
    return l ? l->value.get() : nullptr;
  }
};

// Fires once; waiters added afterwards run at once.
class LoadSignal {
 public:
  void on_ready(std::function<void()> waiter);
  bool fired() const { return fired_; }
  void fire();

 private:
  bool fired_ = false;
  std::vector<std::function<void()>> waiters_;
};

// Compiled-in bytes by path.
using AssetProvider = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::string& path)>;

struct AssetExecutors {
  std::function<void(std::function<void()>)> foreground;  // runs on the UI thread
  std::function<void(std::function<void()>)> background;  // runs on a worker
};

struct RawAssetsEvicted {
  std::vector<std::uint32_t> ids;
};

class AssetCache : public std::enable_shared_from_this<AssetCache> {
 public:
  static constexpr std::uint64_t max_raw_asset_bytes = 320'000'000;

  static std::shared_ptr<AssetCache> create(AssetProvider provider, AssetExecutors executors);

  void set_cache_dir(std::filesystem::path dir) { cache_dir_ = std::move(dir); }
  const std::optional<std::filesystem::path>& cache_dir() const { return cache_dir_; }
  // Called with every source whose renderings must be forgotten (the image cache's remove_asset).
  void set_renderings_forgetter(std::function<void(const AssetSource&)> forget) { forget_ = std::move(forget); }

  template <class T>
  AssetState<T> load_async(AssetSource source);
  // Absent for a handle never asked for; else a signal, already fired unless the entry is loading.
  std::optional<std::shared_ptr<LoadSignal>> when_loaded(const AssetHandle& handle);
  // Stores program-made bytes under a raw id; returns the numeric ids of raw assets evicted to
  // keep under the cap (the cache model emits them as `RawAssetsEvicted`).
  template <class T>
  std::vector<std::uint32_t> insert_raw(std::string id, std::span<const std::uint8_t> bytes);
  // The same inside an update of the cache model: evicted ids go out as `RawAssetsEvicted`.
  template <class T, class Cx>
  void insert_raw(std::string id, std::span<const std::uint8_t> bytes, Cx& cx) {
    if (auto evicted = insert_raw<T>(std::move(id), bytes); !evicted.empty()) cx.emit(RawAssetsEvicted{std::move(evicted)});
  }

 private:
  struct Loading {
    std::shared_ptr<LoadSignal> completion;
  };
  struct Loaded {
    std::uint64_t stored_at_ms;
    std::size_t size_in_bytes;
    std::shared_ptr<const void> asset;
  };
  struct Evicted {};
  struct Failed {
    SharedAssetError error;
  };
  using Entry = std::variant<Loading, Loaded, Evicted, Failed>;
  struct HandleHash {
    std::size_t operator()(const AssetHandle& h) const { return AssetSourceHash{}(h.source) ^ h.type.hash_code(); }
  };
  using Job = std::function<std::expected<std::vector<std::uint8_t>, AssetError>()>;
  using Decoder = std::function<Entry(std::span<const std::uint8_t>)>;

  AssetCache(AssetProvider provider, AssetExecutors executors)
      : provider_(std::move(provider)), executors_(std::move(executors)) {}

  // One mutable borrow at a time; a decoder that re-enters the cache is a fault.
  struct Borrow {
    explicit Borrow(bool& flag) : flag_(flag) {
      if (flag_) kivo::fatal("already mutably borrowed: the asset map was re-entered");
      flag_ = true;
    }
    ~Borrow() { flag_ = false; }
    bool& flag_;
  };

  template <class T>
  static Entry decode(std::span<const std::uint8_t> bytes);
  void start_load(const AssetHandle& handle, Decoder decoder);
  void spawn_load(const AssetHandle& handle, Job job, Decoder decoder);
  void store_load_result(const AssetHandle& handle, std::expected<std::vector<std::uint8_t>, AssetError> result,
                         const Decoder& decoder);
  std::vector<std::uint32_t> evict_raw_assets();
  static std::uint64_t now_ms();

  std::optional<std::filesystem::path> cache_dir_;
  std::unordered_map<AssetHandle, Entry, HandleHash> assets_;
  bool borrowed_ = false;
  AssetProvider provider_;
  AssetExecutors executors_;
  std::function<void(const AssetSource&)> forget_;
};

template <class T>
AssetCache::Entry AssetCache::decode(std::span<const std::uint8_t> bytes) {
  auto value = Asset<T>::try_from_bytes(bytes);
  if (!value) return Failed{std::make_shared<const AssetError>(std::move(value.error()))};
  const std::size_t size = Asset<T>::size_in_bytes(*value);
  return Loaded{now_ms(), size, std::make_shared<const T>(std::move(*value))};
}

template <class T>
AssetState<T> AssetCache::load_async(AssetSource source) {
  AssetHandle handle{std::move(source), std::type_index(typeid(T))};
  if (!assets_.contains(handle)) start_load(handle, &AssetCache::decode<T>);
  Borrow borrow(borrowed_);
  auto it = assets_.find(handle);
  if (it == assets_.end()) kivo::fatal("no entry found for key");
  struct Visitor {
    const AssetHandle& handle;
    AssetState<T> operator()(const Loading&) const { return {typename AssetState<T>::Loading{handle}}; }
    AssetState<T> operator()(const Loaded& l) const {
      return {typename AssetState<T>::Loaded{std::static_pointer_cast<const T>(l.asset)}};
    }
    AssetState<T> operator()(const Evicted&) const { return {typename AssetState<T>::Evicted{}}; }
    AssetState<T> operator()(const Failed& f) const { return {typename AssetState<T>::FailedToLoad{f.error}}; }
  };
  return std::visit(Visitor{handle}, it->second);
}

template <class T>
std::vector<std::uint32_t> AssetCache::insert_raw(std::string id, std::span<const std::uint8_t> bytes) {
  AssetHandle handle{AssetSource::raw(id), std::type_index(typeid(T))};
  {
    Borrow borrow(borrowed_);
    Entry entry = decode<T>(bytes);
    if (const auto* failed = std::get_if<Failed>(&entry))
      kivo::log::get("kivoui::assets::asset_cache")
          ->warn("Raw asset conversion failed (ID: {}): {}", id, failed->error->display());
    assets_.insert_or_assign(handle, std::move(entry));
    if (forget_) forget_(handle.source);
  }
  return evict_raw_assets();
}

}  // namespace kivoui::assets
