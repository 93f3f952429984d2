/*
 * Checks how the user's configuration folder is read and followed: the watcher's delay setting,
 * the loading of launch configurations, the debounced watcher, and the model that joins them.
 * Changes on disk are gathered into a batch, and each event in a known category sends that whole
 * category again through a channel. Tests work in their own scratch folder, and those that need
 * the real directory functions point XDG_DATA_HOME at it. Watching and loading happen in the
 * background, so the tests wait for a result up to a deadline.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../../../ui/tests/captured_log.h"
#include "../../../ui/tests/test_app.h"
#include "core/app_context_impl.h"
#include "user_config/user_config.h"
#include "user_config/watcher.h"

namespace kivo::user_config {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts from an empty folder even if an earlier run left one behind. The process id and the
// test's name keep folders apart; the caller removes its own at the end.
fs::path scratch(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("kivo-config-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The whole text must be a number that fits 32 bits, with at most one leading plus. Anything else
// falls back to 1000: 4294967295 is taken, 4294967296 is not.
TEST(ConfigWatcherDelay, ParsesAnUnsignedMillisecondCount) {
  struct Case {
    const char* text;
    long ms;
  } cases[] = {{"250", 250},        {"+250", 250},   {"0", 0},     {"4294967295", 4294967295L}, {"-250", 1000},
               {"250ms", 1000},     {" 250", 1000},  {"+", 1000},  {"", 1000},                  {"4294967296", 1000},
               {nullptr, 1000},     {"++1", 1000}};
  // An absent text is a null pointer, which must not be streamed as a string.
  for (const auto& c : cases) EXPECT_EQ(parse_watcher_delay(c.text).count(), c.ms) << (c.text ? c.text : "(absent)");
}

TEST(LaunchConfigs, EveryYamlDocumentIsOneConfigAndBadFilesAreLeftOut) {
  auto dir = scratch("load");
  fs::create_directories(dir / "nested");
  std::ofstream(dir / "a.yaml") << "name: My Layout\nwindows: []\n---\nname: second\n";
  std::ofstream(dir / "nested" / "b.yml") << "name: deep\n";
  // The extension is matched by case, so .YAML is not read.
  std::ofstream(dir / "c.YAML") << "name: ignored\n";
  // The first document is valid, but the broken second one leaves out the whole file, so \"good\"
  // is missing from the names below.
  std::ofstream(dir / "d.yaml") << "name: good\n---\n[broken\n";
  auto configs = load_launch_configs(dir);
  std::vector<std::string> names;
  for (const auto& c : configs) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<std::string>{"My Layout", "second", "deep"}));
  // The lookup ignores case and also accepts the name with .yaml added, though the file that holds
  // this layout is a.yaml.
  EXPECT_EQ(find_launch_config("my layout", configs)->name, "My Layout");
  EXPECT_EQ(find_launch_config("My Layout.yaml", configs)->name, "My Layout");
  EXPECT_FALSE(find_launch_config("nothing", configs));
  EXPECT_TRUE(load_launch_configs(dir / "missing").empty());
  fs::remove_all(dir);
}

// Collects batches for a test to wait on. The handler keeps a pointer to this object, so it must
// outlive the watcher.
struct Batches {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<WatchBatch> batches;

  DebouncedWatcher::Handler handler() {
    return [this](WatchBatch batch) {
      std::lock_guard lock(mutex);
      batches.push_back(std::move(batch));
      arrived.notify_all();
    };
  }
  bool wait_for(std::size_t count, std::chrono::seconds limit = 10s) {
    std::unique_lock lock(mutex);
    // The count is checked under the lock before and after each wait, so a batch that came earlier
    // is not missed and a spurious wakeup does not end the wait. False means the limit passed.
    return arrived.wait_for(lock, limit, [&] { return batches.size() >= count; });
  }
};

TEST(DebouncedWatcher, ChangesWithinTheDelayArriveAsOneBatchAndNewFoldersAreWatched) {
  auto dir = scratch("watch");
  Batches seen;
  auto watcher = DebouncedWatcher::watch(dir, 200ms, seen.handler());
  ASSERT_TRUE(watcher);
  std::ofstream(dir / "one.yaml") << "a";
  std::ofstream(dir / "two.yaml") << "b";
  ASSERT_TRUE(seen.wait_for(1));
  {
    // The lock ends with this block; the next wait_for takes the same mutex and would deadlock if
    // it were still held.
    std::lock_guard lock(seen.mutex);
    bool one = false, two = false;
    for (const auto& event : seen.batches[0].events) {
      one |= event.path == dir / "one.yaml";
      two |= event.path == dir / "two.yaml";
    }
    EXPECT_TRUE(one && two);
  }
  fs::create_directories(dir / "workflows" / "deep");
  ASSERT_TRUE(seen.wait_for(2));
  // The new folder was watched as it appeared; give the watch a first event, then a nested file.
  std::ofstream(dir / "workflows" / "deep" / "w.yaml") << "name: w\n";
  auto deadline = std::chrono::steady_clock::now() + 10s;
  bool nested = false;
  while (!nested && std::chrono::steady_clock::now() < deadline) {
    // Waiting releases the mutex, so the handler can add a batch between two scans.
    std::unique_lock lock(seen.mutex);
    // There is no condition here: a notification or 100 ms without one both lead to a new scan, so
    // the file is found in whichever batch it arrives.
    seen.arrived.wait_for(lock, 100ms);
    for (const auto& batch : seen.batches) {
      for (const auto& event : batch.events) nested |= event.path == dir / "workflows" / "deep" / "w.yaml";
    }
  }
  EXPECT_TRUE(nested);
  EXPECT_FALSE(DebouncedWatcher::watch(dir / "missing", 10ms, seen.handler()));
  // Ends the watch before its folder is removed.
  watcher->reset();
  fs::remove_all(dir);
}

TEST(KivoConfigEvents, EachEventReloadsItsWholeCategory) {
  auto dir = scratch("events");
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  fs::create_directories(launch_configurations_directory());
  fs::create_directories(workflows_directory());
  std::ofstream(launch_configurations_directory() / "a.yaml") << "name: a\n";
  std::ofstream(launch_configurations_directory() / "b.yml") << "name: b\n";
  // The channel has no limit, so sending and receiving on this one thread cannot block.
  auto [sender, receiver] = kivo::sync::unbounded<KivoConfigWatcherEvent>();
  WatchBatch batch;
  // Of these four events, one falls under launch configurations and two under workflows, giving
  // three messages. Even notes.txt causes a reload: the folder decides, not the extension.
  batch.events = {{WatchEvent::Kind::Modify, launch_configurations_directory() / "a.yaml"},
                  {WatchEvent::Kind::Create, workflows_directory() / "notes.txt"},
                  {WatchEvent::Kind::Modify, config_directory() / "elsewhere.yaml"},
                  {WatchEvent::Kind::Remove, workflows_directory() / "gone.yaml"}};
  handle_watcher_events(batch, sender);
  auto first = receiver.try_recv();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<LaunchConfigs>(*first));
  // Only a.yaml is named in the event, yet b.yml is loaded as well.
  EXPECT_EQ(std::get<LaunchConfigs>(*first).configs.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<LocalWorkflows>(receiver.try_recv().value()));
  ASSERT_TRUE(std::holds_alternative<LocalWorkflows>(receiver.try_recv().value()));
  EXPECT_FALSE(receiver.try_recv());  // the file outside the categories sent nothing

  WatchBatch lost;
  // After an overflow it is unknown which changes were lost, so a batch without a single event
  // still sends three messages.
  lost.overflowed = true;
  handle_watcher_events(lost, sender);
  int messages = 0;
  while (receiver.try_recv()) ++messages;
  EXPECT_EQ(messages, 3);
  ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(dir);
}

// The launch configurations arrive from a background read; a folder that cannot be watched is
// tried again five minutes later, and from then on its changes arrive.
TEST(KivoConfigStart, CategoriesArriveFromTheBackgroundAndAnUnwatchableFolderIsTriedAgain) {
  kivoui::testing::captured_log();
  // The retry delay runs on this clock, so five minutes pass only when the test advances it.
  kivoui::testing::ManualClock clock;
  auto dir = scratch("start");
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  // The folder's place is taken by a file: it can be neither made nor watched.
  fs::create_directories(config_directory().parent_path());
  std::ofstream(config_directory()) << "not a folder";
  kivoui::testing::TestApp t;
  t.update([](kivoui::core::AppContext& cx) { register_kivo_config(cx); });
  const auto config = [&]() -> const KivoConfig& {
    // The return type is spelled out to keep a reference into the model; a deduced one would copy
    // the whole configuration.
    return t.app->read([](const kivoui::core::AppContext& cx) -> const KivoConfig& {
      return cx.read_model(cx.get_singleton_model<KivoConfig>());
    });
  };
  // Runs the app's queued work until `done` holds, sleeping briefly when there is none so that
  // background threads can get on. The limit uses the real steady clock, so advancing the manual
  // clock does not shorten it.
  const auto pump_until = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  ASSERT_TRUE(pump_until([] { return kivoui::testing::logged("Failed to start KivoConfig watcher; waiting 5m and trying again..."); }));
  EXPECT_EQ(config().watcher, nullptr);

  // The file has to go before a real folder can take its place.
  fs::remove(config_directory());
  fs::create_directories(launch_configurations_directory());
  std::ofstream(launch_configurations_directory() / "a.yaml") << "name: a\n";
  // Four of the five minutes: the folder is fine by now, but the retry is not due.
  clock.advance(std::chrono::minutes(4));
  t.app->run_until_idle();
  EXPECT_EQ(config().watcher, nullptr);  // not yet
  clock.advance(std::chrono::minutes(1));
  ASSERT_TRUE(pump_until([&] { return config().watcher != nullptr; }));
  // Written only once the watcher exists, so the second configuration has to arrive as a watched
  // change.
  std::ofstream(launch_configurations_directory() / "b.yml") << "name: b\n";
  EXPECT_TRUE(pump_until([&] { return config().launch_configs.size() == 2; }));

  // A start with the folder in place reads what is there from the background.
  kivoui::testing::TestApp second;
  second.update([](kivoui::core::AppContext& cx) { register_kivo_config(cx); });
  second.run_until([&] {
    return second.app->read([](const kivoui::core::AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<KivoConfig>()).launch_configs.size() == 2;
    });
  });
  EXPECT_EQ(second.app->read([](const kivoui::core::AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<KivoConfig>()).launch_configs.size();
  }), 2u);
  ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo::user_config
