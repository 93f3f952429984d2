/*
 * Samples this process's CPU use and memory on a repeating timer and decides when a report is due.
 * `register_system_info` creates the singleton and starts the first timer; each firing runs
 * `sample`, which reads the figures through `OwnProcess`, lets `record` do the bookkeeping, sends
 * what is due and calls `schedule` for the next round. The chain lives only through that last
 * call, so a round that returns early ends the sampling.
 */
#include "system/info/system_info.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "channel/state.h"
#include "core/app_context_impl.h"
#include "core/clock.h"
#include "log.h"
#include "system/info/resource_usage.h"

namespace kivo::system::info {
namespace {

// utime + stime of /proc/self/stat, in clock ticks. The command name (field 2) may hold spaces
// and parentheses, so the fields are counted from its last ')'.
std::optional<std::uint64_t> cpu_ticks() {
  std::ifstream file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::uint64_t utime = 0, stime = 0;
  std::string field;
  // After ')' comes field 3 (the state); utime and stime are fields 14 and 15.
  int index = 3;
  // The index reaches 16 only if field 15 was read; a shorter text leaves it at 15 or less and is
  // rejected below, rather than counted as zero ticks.
  for (; index <= 15 && (fields >> field); ++index) {
    if (index == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (index == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  if (index <= 15) return std::nullopt;
  return utime + stime;
}

// The second figure of statm is resident memory in pages, hence the page size: 1,000 pages of
// 4,096 bytes are 4,096,000 bytes.
std::optional<std::uint64_t> resident_bytes() {
  std::ifstream file("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  if (!(file >> size >> resident)) return std::nullopt;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

auto logger() { return kivo::log::get("kivo::system::info"); }

}  // namespace

std::optional<ProcessStats> OwnProcess::refresh() {
  auto ticks = cpu_ticks();
  auto memory = resident_bytes();
  // Returning before the baseline is touched keeps the last good ticks and time together as a
  // pair.
  if (!ticks || !memory) return std::nullopt;
  auto now = std::chrono::steady_clock::now();
  ProcessStats stats{0, *memory};
  if (last_ticks_) {
    double seconds = std::chrono::duration<double>(now - last_time_).count();
    // Ticks become CPU seconds here and a share of the elapsed time below. With 100 ticks a
    // second, 50 ticks over 5 seconds are 0.5 CPU seconds, or 10 %. Several busy threads can bring
    // it above 100.
    double used = static_cast<double>(*ticks - *last_ticks_) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (seconds > 0) stats.cpu_percent = used / seconds * 100;
  }
  last_ticks_ = ticks;
  last_time_ = now;
  return stats;
}

// The memory check comes before the early returns, so it works from the first sample on. A report
// needs a full ring, an hour since the last one and recent activity; `last_report_` moves only
// when all three hold, so an idle spell delays a due report instead of using it up.
SampleOutcome SystemInfo::record(const ProcessStats& stats, Clock::time_point now, Clock::time_point last_activity) {
  SampleOutcome outcome;
  if (samples_.size() == ring_capacity) samples_.pop_front();
  samples_.push_back(static_cast<float>(stats.cpu_percent / 100));
  if (stats.memory_bytes > memory_high_above && !memory_high_reported_) {
    memory_high_reported_ = true;
    outcome.memory_high = true;
  }
  // Sixty samples at five-second spacing mean that no report is due in roughly the first five
  // minutes. After that the epoch in `last_report_` lets the first one through the spacing test.
  if (samples_.size() < ring_capacity) return outcome;
  if (now - last_report_ < report_spacing) return outcome;
  if (now - last_activity > activity_window) return outcome;
  last_report_ = now;
  outcome.report_due = true;
  return outcome;
}

void SystemInfo::sample(kivoui::core::AppContext& app) {
  auto stats = process.refresh();
  if (!stats) {
    logger()->error("Could not read the figures of the own process; sampling stops");
    return;
  }
  // Without an activity clock the epoch is passed on, which lies far outside the activity window
  // and so holds the report back.
  auto activity = last_activity ? last_activity() : Clock::time_point{};
  auto outcome = record(*stats, Clock::now(), activity);
  // No telemetry collector is kept yet: events are logged where the others are.
  if (outcome.memory_high) {
    logger()->debug("Telemetry event: perf_metrics.memory_usage_high ({} bytes)", stats->memory_bytes);
  }
  if (outcome.report_due) {
    ReportContext context;
    context.channel = kivo_core::channel::ChannelState::channel();
    context.num_cpus = std::thread::hardware_concurrency();
    context.send_event = [](std::string_view name, nlohmann::json properties) {
      kivo::log::get("kivo::system::info")->debug("Telemetry event: {} {}", name, properties.dump());
    };
    auto samples = cpu_samples();
    report_resource_usage(report_counter, stats->memory_bytes, samples, context);
  }
  schedule(app);
}

void SystemInfo::schedule(kivoui::core::AppContext& app) {
  // A timer on the UI thread's heap, so that no worker thread sleeps through the period.
  timer_ = app.foreground().schedule_at(kivoui::monotonic_now() + sample_period, [weak = app.weak_self()] {
    // The timer holds the application weakly, so a pending round does not keep it alive; if it or
    // the model is gone, the round does nothing and no further one is set.
    auto cell = weak.lock();
    if (!cell) return;
    auto cx = cell->borrow_mut();
    if (!cx->has_singleton_model<SystemInfo>()) return;
    cx->update_model(cx->get_singleton_model<SystemInfo>(),
                     [](SystemInfo& info, kivoui::core::ModelContext<SystemInfo>& mcx) { info.sample(mcx.app); });
  });
}

void register_system_info(kivoui::core::AppContext& app, SystemInfo::ActivityClock last_activity) {
  app.add_singleton_model<SystemInfo>([&](auto&) {
    SystemInfo info;
    info.last_activity = std::move(last_activity);
    // This first reading only sets the CPU baseline, so that the first timed sample already has an
    // interval to measure.
    info.process.refresh();
    return info;
  });
  app.update_model(app.get_singleton_model<SystemInfo>(), [&app](SystemInfo& info, auto&) { info.schedule(app); });
}

}  // namespace kivo::system::info
