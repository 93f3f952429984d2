/*
 * Checks two consumers of broadcast pty output, one that copies it to a file and one that measures
 * its rate. The tests act as the sender: they start a consumer, send byte strings and end the
 * consumer before reading what it produced, because its work may be unfinished until then.
 */
#include "terminal/local_tty/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace kivo::terminal::local_tty {
namespace {

using namespace std::chrono_literals;

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(PtyRecorder, RecordingLivesInTheStateFolderAndIsPrivate) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  auto state = std::filesystem::temp_directory_path() / ("kivo-state-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  auto path = recording_path();
  EXPECT_TRUE(path.string().starts_with(state.string())) << path;
  EXPECT_EQ(path.filename(), "kivo.pty.recording");
  {
    sync::Broadcast<PtyBytes> output;
    // Declared after `output`, so it is destroyed first, while the broadcast still exists.
    auto recorder = PtyRecorder::start(output, path);
    output.send(std::make_shared<const std::string>("secret "));
    output.send(std::make_shared<const std::string>("output"));
    output.close();
  }  // joins after draining
  EXPECT_EQ(contents(path), "secret output");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    sync::Broadcast<PtyBytes> output;
    auto recorder = PtyRecorder::start(output, path);
    output.send(std::make_shared<const std::string>("new"));
    output.close();
  }
  EXPECT_EQ(contents(path), "new") << "a new recording truncates the old one";
  std::filesystem::remove_all(state);
  ::unsetenv("XDG_STATE_HOME");
}

TEST(PtyThroughputMeter, ReportsThePeakSecondAndCountsOnlyBootstrappedOutput) {
  sync::Broadcast<PtyBytes> output;
  std::atomic<bool> counting{false};
  std::mutex mutex;
  std::vector<std::uint64_t> reports;
  auto meter = PtyThroughputMeter::start(
      output, [&] { return counting.load(); },
      [&](std::uint64_t peak) {
        std::lock_guard lock(mutex);
        reports.push_back(peak);
      },
      {50ms, 4});
  output.send(std::make_shared<const std::string>(std::string(9000, 'b')));  // still bootstrapping
  // Gives the meter time to take the 9000 bytes while counting is off; counted, they would exceed
  // the expected peak.
  std::this_thread::sleep_for(60ms);
  counting = true;
  output.send(std::make_shared<const std::string>(std::string(300, 'x')));
  std::this_thread::sleep_for(60ms);
  output.send(std::make_shared<const std::string>(std::string(5000, 'x')));
  std::this_thread::sleep_for(200ms);
  // Ended before the lock is taken, so a last report can still get the mutex.
  meter.reset();
  std::lock_guard lock(mutex);
  ASSERT_FALSE(reports.empty());
  // The two counted sends are 60 ms apart, longer than the 50 ms passed above, so the peak is 5000
  // and not 5300.
  EXPECT_EQ(reports.front(), 5000u);
}

}  // namespace
}  // namespace kivo::terminal::local_tty
