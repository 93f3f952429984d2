/*
 * Tests the file model with real files and threads. Each operation runs on a detached thread that
 * posts its completion to a UiQueue, and the test thread plays the UI thread by calling run_one.
 * Callbacks therefore run on the test thread and can set local variables without locking.
 */
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "local_file/local_file_model.h"

namespace kivo_files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in UI thread: posted work queues up until the test drains it.
class UiQueue {
 public:
  void post(LocalFileModel::Work work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    wake_.notify_all();
  }
  // Runs the next posted work, waiting for it.
  void run_one() {
    std::unique_lock lock(mutex_);
    // The predicate covers work posted before the wait began, and the time limit makes a lost
    // completion fail the test instead of hanging it.
    ASSERT_TRUE(wake_.wait_for(lock, 5s, [&] { return !queue_.empty(); }));
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked before the work runs, so that the work itself or another thread can post meanwhile.
    lock.unlock();
    work();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<LocalFileModel::Work> queue_;
};

class LocalFileModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs out of each other's folders; leftovers from
    // an earlier run are removed first.
    folder_ = fs::temp_directory_path() /
              ("kivo-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    model_ = std::make_unique<LocalFileModel>(
        [](LocalFileModel::Work work) { std::thread(std::move(work)).detach(); },
        [this](LocalFileModel::Work work) { ui_.post(std::move(work)); });
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  UiQueue ui_;
  std::unique_ptr<LocalFileModel> model_;
};

TEST_F(LocalFileModelTest, WriteCreatesFoldersThenReadsBack) {
  auto path = folder_ / "a" / "b" / "notes.md";
  std::optional<std::expected<void, std::error_code>> written;
  model_->write(path, "# caf\xC3\xA9\n", [&](LocalFileModel&, auto result) { written = result; });
  ui_.run_one();
  ASSERT_TRUE(written && written->has_value());

  std::optional<std::expected<std::string, std::error_code>> read;
  model_->read(path, [&](LocalFileModel&, auto result) { read = std::move(result); });
  ui_.run_one();
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, "# caf\xC3\xA9\n");

  // Writing nothing over the 8 bytes already there must leave an empty file, which shows that old
  // content is cut off.
  model_->write(path, "", [&](LocalFileModel&, auto result) { written = result; });
  ui_.run_one();
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(LocalFileModelTest, ErrorsReachTheCallback) {
  // The temporary stream closes at the end of the statement, so the byte is on disk before the
  // read. A lone 0xE9 is an unfinished UTF-8 sequence.
  std::ofstream(folder_ / "latin1.txt") << "caf\xE9";
  std::optional<std::error_code> invalid, missing, blocked;
  model_->read(folder_ / "latin1.txt", [&](LocalFileModel&, auto r) { invalid = r.error(); });
  ui_.run_one();
  EXPECT_EQ(*invalid, std::errc::illegal_byte_sequence);
  model_->read(folder_ / "missing.txt", [&](LocalFileModel&, auto r) { missing = r.error(); });
  ui_.run_one();
  EXPECT_EQ(*missing, std::errc::no_such_file_or_directory);
  // The parent is a regular file, so the folder cannot be created. The test asks for an error
  // without fixing which one.
  model_->write(folder_ / "latin1.txt" / "child.txt", "x", [&](LocalFileModel&, auto r) { blocked = r.error(); });
  ui_.run_one();
  EXPECT_TRUE(blocked.has_value());
}

TEST_F(LocalFileModelTest, BareFileNameWritesIntoCurrentFolder) {
  auto previous = fs::current_path();
  // The current folder belongs to the whole process and the write happens on another thread, so it
  // is restored only after run_one has seen the completion.
  fs::current_path(folder_);
  bool done = false;
  model_->write("bare.txt", "x", [&](LocalFileModel&, auto r) { done = r.has_value(); });
  ui_.run_one();
  fs::current_path(previous);
  EXPECT_TRUE(done);
  EXPECT_TRUE(fs::exists(folder_ / "bare.txt"));
}

TEST_F(LocalFileModelTest, ReleasedModelDropsTheResult) {
  std::ofstream(folder_ / "x.txt") << "x";
  bool ran = false;
  model_->read(folder_ / "x.txt", [&](LocalFileModel&, auto) { ran = true; });
  // The read may or may not have finished by now, but its completion cannot have run, since only
  // run_one runs it. The outcome therefore does not depend on timing.
  model_.reset();
  ui_.run_one();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kivo_files
