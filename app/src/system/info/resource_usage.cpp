/*
 * Condenses CPU samples and terminal block sizes into JSON events. `report_resource_usage` sends
 * the CPU and process memory event whenever a sender is set. On the channels `measures_blocks`
 * accepts, it also runs each visited block through `BlockMemoryUsage::add` and sends those totals
 * once the caller's counter is high enough. The counter is only read and reset here; raising it is
 * left to others.
 */
#include "system/info/resource_usage.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "fatal.h"

namespace kivo::system::info {

namespace {

// The block record itself and its fixed parts, measured once; rows are added per grid.
constexpr std::uint64_t kBlockBaseBytes = 18'272;
constexpr std::uint64_t kRowBytes = 32;
constexpr std::uint64_t kCellBytes = 24;
constexpr std::uint64_t kMemoryReportEvery = 4;

bool measures_blocks(kivo_core::channel::Channel channel) {
  using kivo_core::channel::Channel;
  return channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
}

// Row 0 stands for the width of every row, and spare capacity counts too. A capacity of 100 with
// 80 cells in row 0 gives 100 * (32 + 24 * 80) = 195,200 bytes. An empty storage has no row 0 to
// measure and is treated as fatal.
std::uint64_t grid_bytes(const terminal::model::block::BlockGrid& grid) {
  const auto& storage = grid.grid().storage();
  if (storage.len() == 0) kivo::fatal("row should be valid");
  return storage.capacity() * (kRowBytes + kCellBytes * storage.row(0).size());
}

nlohmann::json stats_json(const BlockStats& s) {
  return {{"num_blocks", s.num_blocks},
          {"num_lines", s.num_lines},
          {"estimated_memory_usage_bytes", s.estimated_memory_usage_bytes}};
}

}  // namespace

// A NaN sample is skipped for the maximum but spoils the average: 0.5, NaN, 1.5 gives a maximum of
// 1.5 and an average of NaN. Without samples the maximum stays 0 and the average is NaN.
CpuUsage summarize_cpu(std::span<const float> samples, std::uint64_t num_cpus) {
  float sum = 0;
  float max = 0;
  for (const float s : samples) {
    sum += s;
    if (!std::isnan(s) && (std::isnan(max) || s > max)) max = s;
  }
  const float avg = samples.empty() ? std::numeric_limits<float>::quiet_NaN() : sum / static_cast<float>(samples.size());
  return CpuUsage{num_cpus, max, avg};
}

std::uint64_t block_content_lines(const Block& block) {
  return block.prompt_grid().content_lines() + block.command_grid().content_lines() +
         block.rprompt_grid().content_lines() + block.output_grid().content_lines();
}

std::uint64_t block_estimated_bytes(const Block& block) {
  return kBlockBaseBytes + grid_bytes(block.prompt_grid()) + grid_bytes(block.command_grid()) +
         grid_bytes(block.rprompt_grid()) + grid_bytes(block.output_grid());
}

void BlockMemoryUsage::add(const Block& block, const LocalDateTime& now) {
  const std::uint64_t lines = block_content_lines(block);
  ++total_blocks;
  total_lines += lines;
  // Never drawn counts from the epoch; a time in the future (the clock went back) is active.
  const auto drawn = block.last_drawn() ? block.last_drawn()->utc : std::chrono::sys_time<std::chrono::microseconds>{};
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(now.utc - drawn).count();
  // Each block lands in exactly one group, so the groups add up to the totals. The limits belong
  // to the older group: an age of 299 seconds is active, 300 is `inactive_5m`, 3,600 is
  // `inactive_1h` and 86,400 is `inactive_24h`.
  BlockStats& group = age < 300 ? active : age < 3'600 ? inactive_5m : age < 86'400 ? inactive_1h : inactive_24h;
  ++group.num_blocks;
  group.num_lines += lines;
  group.estimated_memory_usage_bytes += block_estimated_bytes(block);
}

// A NaN average is written as null when nlohmann::json dumps the payload.
nlohmann::json resource_usage_payload(const CpuUsage& cpu, std::uint64_t process_memory_bytes) {
  return {{"cpu", {{"num_cpus", cpu.num_cpus}, {"max_usage", cpu.max_usage}, {"avg_usage", cpu.avg_usage}}},
          {"mem", {{"total_application_usage_bytes", process_memory_bytes}}}};
}

nlohmann::json memory_usage_payload(const BlockMemoryUsage& usage, std::uint64_t process_memory_bytes) {
  return {{"total_application_usage_bytes", process_memory_bytes},
          {"total_blocks", usage.total_blocks},
          {"total_lines", usage.total_lines},
          {"active_block_stats", stats_json(usage.active)},
          {"inactive_5m_stats", stats_json(usage.inactive_5m)},
          {"inactive_1h_stats", stats_json(usage.inactive_1h)},
          {"inactive_24h_stats", stats_json(usage.inactive_24h)}};
}

void report_resource_usage(std::uint64_t& report_counter, std::uint64_t process_memory_bytes,
                           std::span<const float> cpu_samples, const ReportContext& context) {
  const CpuUsage cpu = summarize_cpu(cpu_samples, context.num_cpus);
  const bool internal = measures_blocks(context.channel);
  BlockMemoryUsage usage;
  if (internal && context.for_each_block) {
    // Read once before the walk, so that all blocks are aged against the same moment.
    const LocalDateTime now = LocalDateTime::now();
    context.for_each_block([&](const Block& block) { usage.add(block, now); });
  }
  if (context.send_event) context.send_event("perf_metrics.resource_usage", resource_usage_payload(cpu, process_memory_bytes));
  // The comparison is strict, so the memory event first goes out with the counter at 5. On other
  // channels the counter is left alone.
  if (internal && report_counter > kMemoryReportEvery) {
    if (context.send_event) context.send_event("perf_metrics.memory_usage", memory_usage_payload(usage, process_memory_bytes));
    report_counter = 0;
  }
}

}  // namespace kivo::system::info
