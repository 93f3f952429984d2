/*
 * Exercises the asset cache, URL downloads and the custom image format. Loop supplies the two
 * executors a cache is created with: background jobs run on their own threads, while UI tasks
 * queue up until the test thread pumps them, so a test decides when a result becomes visible.
 * Bundled assets come from provider and raw ones from insert_raw, and both answer without pumping.
 * The download tests talk to a TinyServer with a canned reply, and the image tests are plain
 * encode and decode calls.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <thread>

#include "assets/asset_cache.h"
#include "assets/custom_image.h"
#include "assets/url_fetch.h"
#include "image_cache/image_cache.h"
#include "tiny_server.h"

namespace kivoui::assets {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kivoui::testing::TinyServer;

// A UI thread stand-in: posted tasks run when the test pumps them; background jobs run on threads.
struct Loop {
  // Guards tasks, which workers fill and the test thread drains. The workers vector is not
  // covered, so the background executor has to be called from the test thread.
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> tasks;
  std::vector<std::thread> workers;

  // Both lambdas keep a pointer to this Loop, so it must outlive the cache made with them; the
  // tests declare the loop first, which destroys it last.
  AssetExecutors executors() {
    return {[this](std::function<void()> t) {
              std::lock_guard lock(mutex);
              tasks.push_back(std::move(t));
              posted.notify_all();
            },
            [this](std::function<void()> t) { workers.emplace_back(std::move(t)); }};
  }
  // Runs UI tasks until `done` holds or five seconds pass.
  bool pump_until(const std::function<bool()>& done) {
    // Fixed once, so the five seconds cover the waits together instead of starting afresh for each
    // task.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      std::unique_lock lock(mutex);
      if (!posted.wait_until(lock, deadline, [&] { return !tasks.empty(); })) return false;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      // The lock goes before the task runs: a task that posts another through the executor would
      // otherwise block on this same mutex.
      lock.unlock();
      task();
    }
    return true;
  }
  // Joins before the members are destroyed, so a worker that posts late still finds a live mutex
  // and queue. Tasks left in the queue are dropped unrun.
  ~Loop() {
    for (auto& w : workers) w.join();
  }
};

AssetProvider provider() {
  return [](const std::string& path) -> std::expected<Bytes, std::string> {
    if (path == "bundled/hello.txt") return Bytes{'h', 'i'};
    return std::unexpected("no asset exists at path " + path);
  };
}

TEST(AssetCache, BundledAssetsAnswerAtOnce) {
  Loop loop;
  auto cache = AssetCache::create(provider(), loop.executors());
  auto text = cache->load_async<std::string>(AssetSource::bundled("bundled/hello.txt"));
  ASSERT_TRUE(text.loaded());
  EXPECT_EQ(*text.loaded(), "hi");
  auto missing = cache->load_async<Bytes>(AssetSource::bundled("bundled/none"));
  const auto* failed = std::get_if<AssetState<Bytes>::FailedToLoad>(&missing.value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error->display(), "no asset exists at path bundled/none");
  // A source that was not requested before has no event to wait for; a loaded one has an event
  // that already fired.
  EXPECT_FALSE(cache->when_loaded(AssetHandle{AssetSource::bundled("never"), typeid(Bytes)}));
  EXPECT_TRUE((*cache->when_loaded(AssetHandle{AssetSource::bundled("bundled/hello.txt"), typeid(std::string)}))->fired());
}

TEST(AssetCache, LocalFilesLoadInTheBackgroundOnceForBothWaiters) {
  const auto path = std::filesystem::temp_directory_path() / ("kivo-asset-" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the body is in the file before
  // the first load.
  std::ofstream(path) << "file body";
  Loop loop;
  auto cache = AssetCache::create(provider(), loop.executors());
  auto first = cache->load_async<std::string>(AssetSource::local_file(path));
  auto second = cache->load_async<std::string>(AssetSource::local_file(path));
  // No UI task has been pumped yet, so both requests are expected to be loading however quickly
  // the worker reads the file.
  ASSERT_TRUE(first.is_loading() && second.is_loading());
  const auto handle = std::get<AssetState<std::string>::Loading>(first.value).handle;
  EXPECT_EQ(handle, std::get<AssetState<std::string>::Loading>(second.value).handle);
  int woken = 0;
  (*cache->when_loaded(handle))->on_ready([&] { ++woken; });
  (*cache->when_loaded(handle))->on_ready([&] { ++woken; });
  ASSERT_TRUE(loop.pump_until([&] { return woken == 2; }));
  EXPECT_EQ(*cache->load_async<std::string>(AssetSource::local_file(path)).loaded(), "file body");
  EXPECT_EQ(loop.workers.size(), 1u);
  // The same source as another type is another entry and another load.
  EXPECT_TRUE(cache->load_async<Bytes>(AssetSource::local_file(path)).is_loading());
  ASSERT_TRUE(loop.pump_until([&] { return cache->load_async<Bytes>(AssetSource::local_file(path)).loaded(); }));
  std::filesystem::remove(path);
}

TEST(AssetCache, RawAssetsAreEvictedOldestFirstPastTheCap) {
  Loop loop;
  auto cache = AssetCache::create(provider(), loop.executors());
  std::vector<AssetSource> forgotten;
  cache->set_renderings_forgetter([&](const AssetSource& s) { forgotten.push_back(s); });
  // The running total decides the evictions. Three of these and 20,000,000 make 320,000,000, which
  // fits; one more byte drops "1" and leaves 220,000,001. The next hundred million exceeds the cap
  // by one again and drops "+2", reported as 2, and the one after drops "x3".
  const Bytes hundred_million(100'000'000, 7);
  EXPECT_TRUE(cache->insert_raw<Bytes>("1", hundred_million).empty());
  EXPECT_TRUE(cache->insert_raw<Bytes>("+2", hundred_million).empty());
  EXPECT_TRUE(cache->insert_raw<Bytes>("x3", hundred_million).empty());
  EXPECT_TRUE(cache->insert_raw<Bytes>("4", Bytes(20'000'000)).empty());  // exactly 320,000,000: kept
  EXPECT_EQ(cache->insert_raw<Bytes>("5", Bytes(1)), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(std::holds_alternative<AssetState<Bytes>::Evicted>(cache->load_async<Bytes>(AssetSource::raw("1")).value));
  EXPECT_EQ(cache->insert_raw<Bytes>("6", hundred_million), (std::vector<std::uint32_t>{2}));
  // An id with letters is evicted without being reported; 4294967296 is past 32 bits.
  EXPECT_TRUE(cache->insert_raw<Bytes>("4294967296", hundred_million).empty());
  EXPECT_TRUE(std::holds_alternative<AssetState<Bytes>::Evicted>(cache->load_async<Bytes>(AssetSource::raw("x3")).value));
  // Seven inserts and three evictions have happened; the evictions alone would not reach seven, so
  // storing an asset is expected to forget renderings too.
  EXPECT_GE(forgotten.size(), 7u);
  // Inside the cache model's update the evicted ids go out as one event.
  struct Cx {
    std::vector<RawAssetsEvicted> events;
    void emit(RawAssetsEvicted e) { events.push_back(std::move(e)); }
  } cx;
  cache->insert_raw<Bytes>("7", hundred_million, cx);
  ASSERT_EQ(cx.events.size(), 1u);
  // The total was 220,000,001 before "7", so dropping the 20,000,000 bytes of "4" is enough:
  // 300,000,001 remain.
  EXPECT_EQ(cx.events[0].ids, (std::vector<std::uint32_t>{4}));
  // Storing an evicted id again replaces the entry.
  cache->insert_raw<Bytes>("1", Bytes{1});
  EXPECT_TRUE(cache->load_async<Bytes>(AssetSource::raw("1")).loaded());
}

TEST(AssetCache, MissingRawAndUnparsableUrls) {
  Loop loop;
  auto cache = AssetCache::create(provider(), loop.executors());
  auto raw = cache->load_async<Bytes>(AssetSource::raw("9"));
  EXPECT_EQ(std::get<AssetState<Bytes>::FailedToLoad>(raw.value).error->display(), "Raw image with ID 9 did not exist");
  cache->insert_raw<Bytes>("9", Bytes{1, 2});
  EXPECT_TRUE(cache->load_async<Bytes>(AssetSource::raw("9")).loaded());
  auto url = cache->load_async<Bytes>(AssetSource::url("no scheme here"));
  EXPECT_TRUE(std::get<AssetState<Bytes>::FailedToLoad>(url.value).error->display().starts_with("Url failed to parse: "));
  // A raw image that does not decode fails and counts nothing.
  cache->insert_raw<image_cache::ImageType>("10", Bytes{'k', 'i', 'v', 'o', '-', 'i', 'm', 'g', ':', 'R', 'G', 'B', ':'});
  EXPECT_TRUE(std::holds_alternative<AssetState<image_cache::ImageType>::FailedToLoad>(
      cache->load_async<image_cache::ImageType>(AssetSource::raw("10")).value));
}

TEST(UrlFetch, KeepsOnly2xxBodiesAndWritesTheCacheFileWhole) {
  const auto dir = std::filesystem::temp_directory_path() / ("kivo-url-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  TinyServer ok("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  const auto file = cache_file_path(ok.url(), dir);
  auto body = fetch_url(ok.url(), file);
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_EQ(std::string(body->begin(), body->end()), "hello");
  std::ifstream in(file);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "hello");
  // Later requests read the file instead of the network.
  EXPECT_TRUE(fetch_url(ok.url(), file));
  EXPECT_EQ(ok.requests, 1);

  TinyServer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
  auto error = fetch_url(missing.url(), cache_file_path(missing.url(), dir));
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().display(), "Download failed: HTTP status 404");
  // A stored error page would be served as a good body on the next request.
  EXPECT_FALSE(std::filesystem::exists(cache_file_path(missing.url(), dir)));

  // The last limit is 3 bytes and the body has 5, so the download fails although the status is
  // 200.
  auto big = fetch_url(ok.url("/big"), std::nullopt, DownloadLimits{std::chrono::seconds(5), std::chrono::seconds(5), 3});
  EXPECT_FALSE(big);
  EXPECT_FALSE(fetch_url("file:///etc/hostname", std::nullopt));
  std::filesystem::remove_all(dir);
}

TEST(UrlFetch, CacheFileNameIsTheStableHashOfTheUrl) {
  const auto a = cache_file_path("https://example.com/a.png", "/cache");
  EXPECT_EQ(a.parent_path(), "/cache");
  EXPECT_EQ(a, cache_file_path("https://example.com/a.png", "/cache"));
  EXPECT_NE(a, cache_file_path("https://example.com/b.png", "/cache"));
  EXPECT_EQ(a.filename().string().find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(CustomImage, EncodeAndDecode) {
  auto encoded = encode_custom_image(Bytes(12, 9), 2, 2, false);
  ASSERT_TRUE(encoded);
  EXPECT_EQ(encoded->size(), 29u);
  EXPECT_EQ(std::string(encoded->begin(), encoded->begin() + 17), "kivo-img:rgb:2:2:");
  auto mismatch = encode_custom_image(Bytes(11), 2, 2, false);
  EXPECT_EQ(mismatch.error().display(),
            "The custom image's expected bytes (12) did not match the actual number of bytes (11).");
  auto decode = [](std::string text) {
    return decode_custom_image({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // Fields are checked in order. A text ending where the width should start has it missing, while
  // an empty width is an invalid value. Widths are plain digits within 32 bits, so a plus sign and
  // 4294967296 fail. In the last case the byte count, near 2 to the power 66, stops at the 64-bit
  // maximum instead of wrapping round.
  const Case cases[] = {
      {"kivo-img:RGB:1:1:abc", "Custom header had field image_type with an invalid value of RGB"},
      {"kivo-img:rgb:", "Custom header had width field missing"},
      {"kivo-img:rgb::1:abc", "Custom header had field width with an invalid value of "},
      {"kivo-img:rgb:+1:1:abc", "Custom header had field width with an invalid value of +1"},
      {"kivo-img:rgb:4294967296:1:", "Custom header had field width with an invalid value of 4294967296"},
      {"kivo-img:rgba:4294967295:4294967295:", "The custom image's expected bytes (18446744073709551615) did not "
                                               "match the actual number of bytes (0)."},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text).error().display(), c.error) << c.text;
  // Zero pixels need zero bytes, so an empty image is valid.
  EXPECT_TRUE(decode("kivo-img:rgb:0:0:"));
  // Only the first of the four colons ends the height; the other three are the pixel's bytes.
  auto colons = decode("kivo-img:rgb:1:1::::");
  ASSERT_TRUE(colons);
  EXPECT_EQ(colons->pixels.size(), 3u);
}

}  // namespace
}  // namespace kivoui::assets
