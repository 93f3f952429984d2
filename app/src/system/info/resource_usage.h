// The periodic resource report: processor use and process memory ("perf_metrics.resource_usage")
// and, on internal channels every few reports, how much memory terminal blocks hold, grouped by
// how long ago each was last drawn ("perf_metrics.memory_usage").
//
// Runs on the UI thread. The block walk locks one terminal model at a time, for as long as its
// blocks are visited.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "channel/state.h"
#include "terminal/model/block/block.h"

namespace kivo::system::info {

using terminal::model::block::Block;
using terminal::model::block::LocalDateTime;

struct CpuUsage {
  std::uint64_t num_cpus = 0;
  float max_usage = 0;
  float avg_usage = 0;  // NaN without samples
};

// Samples are processor use in percent divided by 100, oldest first.
CpuUsage summarize_cpu(std::span<const float> samples, std::uint64_t num_cpus);

struct BlockStats {
  std::uint64_t num_blocks = 0;
  std::uint64_t num_lines = 0;
  std::uint64_t estimated_memory_usage_bytes = 0;
  friend bool operator==(const BlockStats&, const BlockStats&) = default;
};

struct BlockMemoryUsage {
  std::uint64_t total_blocks = 0;
  std::uint64_t total_lines = 0;
  BlockStats active;        // drawn less than 5 minutes ago (or in the future)
  BlockStats inactive_5m;   // 5 minutes to 1 hour
  BlockStats inactive_1h;   // 1 hour to 24 hours
  BlockStats inactive_24h;  // 24 hours or more, or never drawn

  void add(const Block& block, const LocalDateTime& now);
};

// Content lines over the block's four grids.
std::uint64_t block_content_lines(const Block& block);
// The bytes a block holds: a fixed part plus each grid's row buffer.
std::uint64_t block_estimated_bytes(const Block& block);

nlohmann::json resource_usage_payload(const CpuUsage& cpu, std::uint64_t process_memory_bytes);
nlohmann::json memory_usage_payload(const BlockMemoryUsage& usage, std::uint64_t process_memory_bytes);

// What the report reaches through the application.
struct ReportContext {
  kivo_core::channel::Channel channel = kivo_core::channel::Channel::Stable;
  std::uint64_t num_cpus = 0;
  // Visits every block of every terminal of every window, each terminal under its model's lock.
  std::function<void(const std::function<void(const Block&)>&)> for_each_block;
  // Hands an event to the telemetry collector when its rules enable it.
  std::function<void(std::string_view name, nlohmann::json properties)> send_event;
};

// `report_counter` is the model's: reset to 0 once a memory report went out.
void report_resource_usage(std::uint64_t& report_counter, std::uint64_t process_memory_bytes,
                           std::span<const float> cpu_samples, const ReportContext& context);

}  // namespace kivo::system::info
