// The program watching its own process: every five seconds its CPU use and resident memory are
// sampled on the UI thread (the wait is a timer of the UI executor, so no worker sleeps). The last
// five minutes of CPU samples are kept; memory past ten gigabytes is reported once; and at most
// once an hour, while the user was active in the last five minutes, the samples go to the
// resource-usage report.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_context.h"
#include "core/executor.h"

namespace kivo::system::info {

struct ProcessStats {
  double cpu_percent = 0;  // since the previous refresh; 100 is one busy core
  std::uint64_t memory_bytes = 0;
};

// The own process's figures from /proc/self; the first refresh has no interval, so 0 % CPU.
class OwnProcess {
 public:
  std::optional<ProcessStats> refresh();

 private:
  std::optional<std::uint64_t> last_ticks_;
  std::chrono::steady_clock::time_point last_time_{};
};

struct SampleOutcome {
  bool memory_high = false;  // send "perf_metrics.memory_usage_high" (once per process)
  bool report_due = false;   // make the hourly report now
};

class SystemInfo {
 public:
  using Clock = std::chrono::system_clock;
  using ActivityClock = std::function<Clock::time_point()>;
  static constexpr std::chrono::seconds sample_period{5};
  static constexpr std::size_t ring_capacity = 60;
  static constexpr std::uint64_t memory_high_above = 9'999'999'999;
  static constexpr std::chrono::seconds report_spacing{3600};
  static constexpr std::chrono::seconds activity_window{300};

  // One round's bookkeeping for the figures just read. `last_activity` is the epoch when the
  // user has done nothing yet.
  SampleOutcome record(const ProcessStats& stats, Clock::time_point now, Clock::time_point last_activity);

  std::vector<float> cpu_samples() const { return {samples_.begin(), samples_.end()}; }

  // Raised by the terminal view for model activity; the report reads and resets it.
  std::uint64_t report_counter = 0;

  // One sampling round on the UI thread, then the next period is started.
  void sample(kivoui::core::AppContext& app);
  void schedule(kivoui::core::AppContext& app);

  ActivityClock last_activity;
  OwnProcess process;

 private:
  std::deque<float> samples_;
  Clock::time_point last_report_{};
  bool memory_high_reported_ = false;
  kivoui::core::TimerHandle timer_;
};

// Registers the model and starts its sampling. `last_activity` tells when the user last gave
// input; without one there is no recorded activity and the hourly report waits.
void register_system_info(kivoui::core::AppContext& app, SystemInfo::ActivityClock last_activity = {});

}  // namespace kivo::system::info
