/*
 * Checks lookups in the compiled asset table and the cross-thread signal. The asset tests compare
 * path spellings and recompute digests for the bundled files. The signal tests cover a wait that
 * starts after set(), waits begun on other threads, and waits ended through a stop token.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <future>
#include <thread>

#include "assets/bundled_files.h"
#include "lib/compiled_assets.h"
#include "util/sync/signal.h"

namespace kivo {
namespace {

TEST(CompiledAssets, ExactPathsHitAndOnlyBackslashesAreFolded) {
  const char* path = "bundled/fonts/hack/Hack-Regular.ttf";
  auto hit = CompiledAssets::get(path);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->last_modified, CompiledAssets::build_stamp);
  EXPECT_FALSE(hit->data.empty());
  auto slashed = CompiledAssets::get("bundled\\fonts\\hack\\Hack-Regular.ttf");
  ASSERT_TRUE(slashed);
  // Comparing pointers rather than contents shows that both spellings reach the same stored bytes.
  EXPECT_EQ(slashed->data.data(), hit->data.data());
  for (const char* miss : {"", "Bundled/fonts/hack/Hack-Regular.ttf", "/bundled/fonts/hack/Hack-Regular.ttf",
                           "./bundled/fonts/hack/Hack-Regular.ttf", "bundled//fonts/hack/Hack-Regular.ttf",
                           "bundled/fonts/hack/../hack/Hack-Regular.ttf"}) {
    EXPECT_FALSE(CompiledAssets::get(miss)) << miss;
  }
}

TEST(CompiledAssets, EveryEntrysHashIsTheDigestOfItsBytes) {
  for (const auto& file : kivoui::assets::bundled_files()) {
    auto entry = CompiledAssets::get(file.path);
    ASSERT_TRUE(entry) << file.path;
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    // Recomputed from the bytes with SHA-256, whose 32-byte output fills the array; a stored hash
    // that no longer matched its asset would differ here.
    EVP_Digest(file.bytes.data(), file.bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    EXPECT_EQ(entry->hash, digest) << file.path;
  }
}

using util::sync::Signal;
using util::sync::WaitOutcome;

TEST(Signal, WaitersGoOnOnceSetAndAnAbortEndsAWaitAtOnce) {
  Signal already;
  already.set();
  EXPECT_EQ(already.wait(std::stop_token{}), WaitOutcome::Completed);

  // Set from another thread while several tasks wait: every one completes.
  Signal later;
  std::vector<std::future<WaitOutcome>> waiters;
  for (int i = 0; i < 4; ++i) {
    // Each task waits on its own copy, so the set() on the original below can complete them just
    // because copies share one state.
    waiters.push_back(std::async(std::launch::async, [copy = later] { return copy.wait(std::stop_token{}); }));
  }
  // Gives the tasks time to block first; one that starts late still completes, because a set
  // signal stays set.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  later.set();
  for (auto& w : waiters) EXPECT_EQ(w.get(), WaitOutcome::Completed);

  // An abort wakes a waiter whose condition never comes.
  Signal never;
  std::stop_source stop;
  auto aborted = std::async(std::launch::async, [&] { return never.wait(stop.get_token()); });
  // May run before the task reaches its wait; the outcome is Aborted in either order.
  stop.request_stop();
  ASSERT_EQ(aborted.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(aborted.get(), WaitOutcome::Aborted);

  // A task aborted before its first poll ends aborted even when the condition holds.
  std::stop_source early;
  early.request_stop();
  EXPECT_EQ(already.wait(early.get_token()), WaitOutcome::Aborted);
}

}  // namespace
}  // namespace kivo
