// Path detection's worker over real files and real threads: local file systems only, a time
// limit, and the newest request's answer winning over a slower older one.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "terminal/view/link_detection.h"

namespace kivo::terminal::view::link_detection {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A UI queue the test drains itself.
struct UiQueue {
  // Guards `tasks`: workers push from their own threads while the test thread waits and drains.
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> tasks;

  // The closure keeps a bare `this`, so the queue must outlive every worker that may still post to
  // it.
  LinkDetection::PostToUi post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
      posted.notify_all();
    };
  }
  // Waits for `count` tasks in all, then runs what came.
  void run(std::size_t count) {
    // Each run empties the queue, so a later `run(1)` waits for a task not yet run, not for one
    // already counted. On a timeout the assertion leaves only this function, and the calling test
    // goes on.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(posted.wait_for(lock, 5s, [&] { return tasks.size() >= count; }));
    // The tasks are taken out and the lock dropped before they run, since a task that posted again
    // would otherwise block on the mutex its own thread holds.
    auto ready = std::move(tasks);
    tasks.clear();
    lock.unlock();
    for (auto& task : ready) task();
  }
};

class LinkDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kivo-link-detect-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "docs");
    std::ofstream(dir_ / "README.md") << "hello\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // `offset` is both the hovered column and the column where the candidate word starts, on row 0
  // of block 3's output grid.
  WorkerInput input(std::string word, std::uint64_t offset = 0) {
    WorkerInput in;
    in.position = {HoverGrid::BlockOutput, 3, {0, offset}};
    in.working_directory = dir_;
    in.candidates = {{std::move(word), offset}};
    in.columns = 80;
    return in;
  }
  // The one-line table mounts everything on ext4, so the temporary folder counts as local by the
  // table, whatever the machine really has there. The five seconds start anew with each call.
  LocalFileCheck local() const {
    return LocalFileCheck(MountTable::parse("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"), std::chrono::steady_clock::now() + 5s);
  }

  fs::path dir_;
};

TEST_F(LinkDetectionTest, TheMountTableTellsNetworkPathsWithoutTouchingThem) {
  // Mount tables write a space as the octal escape `\040`. The second mount point is therefore
  // "/mnt/share drive", which also has the third one, "/mnt/share", as a plain text prefix, so
  // matching has to go by whole path components.
  const auto table = MountTable::parse(
      "22 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /mnt/share\\040drive rw - nfs4 host:/export rw\n"
      "41 22 0:51 / /mnt/share rw - ext4 /dev/sdb1 rw\n"
      "42 22 0:52 / /home/u/remote rw,nosuid - fuse.sshfs u@h: rw\n"
      "garbage line\n");
  EXPECT_EQ(table.type_of("/mnt/share drive/a/b.txt"), "nfs4");
  EXPECT_EQ(table.type_of("/mnt/share/x"), "ext4");
  EXPECT_EQ(table.type_of("/mnt/sharex"), "ext4");  // the root's, not a prefix of a name
  // The `..` is folded before the lookup: the path becomes /home/u/local, which lies outside the
  // sshfs mount and falls to the root.
  EXPECT_EQ(table.type_of("/home/u/remote/../local"), "ext4");
  EXPECT_EQ(table.type_of("/home/u/remote/f"), "fuse.sshfs");
  for (auto type : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p"}) EXPECT_TRUE(is_network_type(type)) << type;
  for (auto type : {"ext4", "btrfs", "tmpfs", "overlay", "xfs", ""}) EXPECT_FALSE(is_network_type(type)) << type;
  EXPECT_TRUE(is_network_magic(0x6969));
  EXPECT_FALSE(is_network_magic(0xEF53));  // ext4
}

TEST_F(LinkDetectionTest, AWordNamingALocalFileBecomesALinkOnItsGrid) {
  const auto link = compute_file_path(input("README.md", 5), local());
  ASSERT_TRUE(link);
  EXPECT_EQ(link->kind, HoveredLink::Kind::Path);
  EXPECT_EQ(link->block_index, 3u);
  EXPECT_EQ(link->start, (GridPoint{0, 5}));
  // The end column is inclusive: nine characters from column 5 end at 5 + 9 - 1 = 13.
  EXPECT_EQ(link->end, (GridPoint{0, 13}));
  EXPECT_EQ(fs::path(link->target), dir_ / "README.md");
  EXPECT_TRUE(compute_file_path(input("docs"), local()));
  EXPECT_FALSE(compute_file_path(input("missing.md"), local()));
}

TEST_F(LinkDetectionTest, PathsOnANetworkMountOrPastTheTimeLimitAreNotChecked) {
  // The nfs entry sits exactly on the test folder and is more specific than the root. README.md
  // really exists there, so only the table can make the check refuse it.
  const std::string over_nfs = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:9 / " + dir_.string() + " rw - nfs 10.0.0.1:/x rw\n";
  const LocalFileCheck network(MountTable::parse(over_nfs), std::chrono::steady_clock::now() + 5s);
  EXPECT_FALSE(compute_file_path(input("README.md"), network));
  EXPECT_FALSE(network.exists(dir_ / "README.md"));
  // The deadline has passed before the check starts. The empty table is not what refuses the file,
  // as the next test finds links with one.
  const LocalFileCheck expired(MountTable::parse(""), std::chrono::steady_clock::now() - 1ms);
  EXPECT_FALSE(compute_file_path(input("README.md"), expired));
  // Relative paths never reach the check: they are resolved against the directory first.
  EXPECT_FALSE(local().exists("README.md"));
}

TEST_F(LinkDetectionTest, TheNewestRequestWinsOverASlowerOlderWorker) {
  UiQueue ui;
  LinkDetection detection;
  std::vector<std::optional<HoveredLink>> applied;
  auto apply = [&](std::optional<HoveredLink> link) { applied.push_back(std::move(link)); };

  // Locked before the first worker starts, so that worker is sure to block on it, and unlocked by
  // this same thread later.
  std::mutex gate;
  gate.lock();
  std::string slow_thread_name;
  // The first worker waits until released, so its answer arrives after the second one's.
  ASSERT_TRUE(detection.spawn_worker(input("docs"), ui.post(), apply, [&] {
    // Linux thread names take at most 15 characters and a terminating zero.
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    // Written before the worker posts its answer, and read only after the test has drained that
    // answer, so the queue's mutex orders the two accesses.
    slow_thread_name = name;
    std::lock_guard wait(gate);
    return MountTable::parse("");
  }));
  ASSERT_TRUE(detection.spawn_worker(input("README.md"), ui.post(), apply, [] { return MountTable::parse(""); }));
  // Only the second worker can have posted here, as the first is still held at the gate. The next
  // run drains the late "docs" answer, which must leave `applied` at one entry.
  ui.run(1);
  gate.unlock();
  ui.run(1);
  ASSERT_EQ(applied.size(), 1u);
  ASSERT_TRUE(applied[0]);
  EXPECT_EQ(fs::path(applied[0]->target), dir_ / "README.md");
  EXPECT_EQ(slow_thread_name, kThreadName);

  // Cleared before the answer came: nothing is applied.
  ASSERT_TRUE(detection.spawn_worker(input("docs"), ui.post(), apply, [] { return MountTable::parse(""); }));
  // It does not matter whether the worker has posted yet: its task runs only in the drain below,
  // after the request was invalidated.
  detection.invalidate();
  ui.run(1);
  EXPECT_EQ(applied.size(), 1u);
}

}  // namespace
}  // namespace kivo::terminal::view::link_detection
