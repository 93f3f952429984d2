#include "assets/asset_cache.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "assets/url_fetch.h"

namespace kivoui::assets {

namespace {

auto logger() { return kivo::log::get("kivoui::assets::asset_cache"); }

std::expected<std::vector<std::uint8_t>, AssetError> read_local_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(AssetError{"Unable to read file " + path, {std::strerror(errno)}});
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(AssetError{"Unable to read file " + path, {std::strerror(errno)}});
  return bytes;
}

// Digits with at most one leading "+", within 32 bits.
std::optional<std::uint32_t> numeric_id(std::string_view id) {
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (ec != std::errc{} || end != id.data() + id.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<std::string, AssetError> Asset<std::string>::try_from_bytes(std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    bool ok = n > 0 && i + n <= bytes.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (bytes[i + k] & 0xc0) == 0x80;
    if (!ok) return std::unexpected(AssetError{"invalid utf-8 sequence starting at index " + std::to_string(i), {}});
    i += n;
  }
  return std::string(bytes.begin(), bytes.end());
}

void LoadSignal::on_ready(std::function<void()> waiter) {
  if (fired_) waiter();
  else waiters_.push_back(std::move(waiter));
}

void LoadSignal::fire() {
  fired_ = true;
  for (auto& w : std::exchange(waiters_, {})) w();
}

std::shared_ptr<AssetCache> AssetCache::create(AssetProvider provider, AssetExecutors executors) {
  return std::shared_ptr<AssetCache>(new AssetCache(std::move(provider), std::move(executors)));
}

std::uint64_t AssetCache::now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void AssetCache::start_load(const AssetHandle& handle, Decoder decoder) {
  Borrow borrow(borrowed_);
  struct Starter {
    AssetCache& cache;
    const AssetHandle& handle;
    Decoder& decoder;
    void operator()(const BundledSource& s) {
      auto bytes = cache.provider_(s.path);
      cache.assets_.insert_or_assign(handle, bytes ? decoder(*bytes)
                                                   : Entry{Failed{std::make_shared<const AssetError>(
                                                         AssetError{bytes.error(), {}})}});
    }
    void operator()(const LocalFileSource& s) {
      cache.assets_.insert_or_assign(handle, Loading{std::make_shared<LoadSignal>()});
      cache.spawn_load(handle, [path = s.path] { return read_local_file(path); }, std::move(decoder));
    }
    void operator()(const RawSource& s) {
      cache.assets_.insert_or_assign(
          handle, Failed{std::make_shared<const AssetError>(AssetError{"Raw image with ID " + s.id + " did not exist", {}})});
    }
    void operator()(const UrlSource& s) {
      auto parsed = parse_url(s.url);
      if (!parsed) {
        cache.assets_.insert_or_assign(handle, Failed{std::make_shared<const AssetError>(parsed.error())});
        return;
      }
      std::optional<std::filesystem::path> file;
      if (cache.cache_dir_ && s.persist_to_filesystem) file = cache_file_path(s.url, *cache.cache_dir_);
      cache.assets_.insert_or_assign(handle, Loading{std::make_shared<LoadSignal>()});
      cache.spawn_load(handle, [url = *parsed, file] { return fetch_url(url, file); }, std::move(decoder));
    }
  };
  std::visit(Starter{*this, handle, decoder}, handle.source.value);
}

void AssetCache::spawn_load(const AssetHandle& handle, Job job, Decoder decoder) {
  // One-shot hand-off: the worker runs the job, the UI thread stores the result.
  std::weak_ptr<AssetCache> weak = weak_from_this();
  auto foreground = executors_.foreground;
  executors_.background([weak, handle, job = std::move(job), decoder = std::move(decoder), foreground]() mutable {
    auto result = std::make_shared<std::expected<std::vector<std::uint8_t>, AssetError>>(job());
    foreground([weak, handle, result, decoder = std::move(decoder)] {
      if (auto cache = weak.lock()) cache->store_load_result(handle, std::move(*result), decoder);
    });
  });
}

void AssetCache::store_load_result(const AssetHandle& handle,
                                   std::expected<std::vector<std::uint8_t>, AssetError> result, const Decoder& decoder) {
  std::shared_ptr<LoadSignal> completion;
  {
    Borrow borrow(borrowed_);
    Entry entry;
    if (result) {
      entry = decoder(*result);
      if (const auto* failed = std::get_if<Failed>(&entry))
        logger()->warn("Asset conversion failed ({}): {}", handle.source.debug(), failed->error->display());
      else
        logger()->debug("Asset fetch succeeded: {}", handle.source.debug());
    } else {
      logger()->warn("Asset fetch failed ({}): {}", handle.source.debug(), result.error().display());
      entry = Failed{std::make_shared<const AssetError>(std::move(result.error()))};
    }
    auto it = assets_.find(handle);
    if (it != assets_.end())
      if (auto* loading = std::get_if<Loading>(&it->second)) completion = loading->completion;
    assets_.insert_or_assign(handle, std::move(entry));
  }
  // Waiters wake only once the result is in the map.
  if (completion) completion->fire();
}

std::optional<std::shared_ptr<LoadSignal>> AssetCache::when_loaded(const AssetHandle& handle) {
  Borrow borrow(borrowed_);
  auto it = assets_.find(handle);
  if (it == assets_.end()) return std::nullopt;
  if (const auto* loading = std::get_if<Loading>(&it->second)) return loading->completion;
  auto done = std::make_shared<LoadSignal>();
  done->fire();
  return done;
}

std::vector<std::uint32_t> AssetCache::evict_raw_assets() {
  Borrow borrow(borrowed_);
  struct Candidate {
    const AssetHandle* handle;
    std::uint64_t stored_at;
    std::size_t size;
    std::size_t order;  // map order, which breaks ties between entries of the same millisecond
  };
  std::vector<Candidate> raw;
  std::uint64_t total = 0;
  for (const auto& [handle, entry] : assets_) {
    if (!std::holds_alternative<RawSource>(handle.source.value)) continue;
    if (const auto* loaded = std::get_if<Loaded>(&entry)) {
      total += loaded->size_in_bytes;
      raw.push_back({&handle, loaded->stored_at_ms, loaded->size_in_bytes, raw.size()});
    }
  }
  if (total <= max_raw_asset_bytes) return {};
  std::sort(raw.begin(), raw.end(), [](const Candidate& a, const Candidate& b) {
    return a.stored_at != b.stored_at ? a.stored_at < b.stored_at : a.order < b.order;
  });
  std::vector<std::uint32_t> evicted;
  for (const Candidate& c : raw) {
    if (total <= max_raw_asset_bytes) break;
    const AssetHandle handle = *c.handle;
    assets_.insert_or_assign(handle, Evicted{});
    if (forget_) forget_(handle.source);
    total -= c.size;
    if (auto id = numeric_id(std::get<RawSource>(handle.source.value).id)) evicted.push_back(*id);
  }
  return evicted;
}

}  // namespace kivoui::assets
