#include <gtest/gtest.h>

#include <cmath>

#include "system/info/resource_usage.h"
#include "terminal_grid/block_fixture.h"

namespace kivo::system::info {
namespace {

using kivo_core::channel::Channel;
using terminal::model::block::testing::BlockHarness;

TEST(ResourceUsage, CpuSummaryIgnoresNaNForTheMaximum) {
  const float samples[] = {0.25f, NAN, 0.75f, 0.5f};
  const CpuUsage cpu = summarize_cpu(samples, 8);
  EXPECT_EQ(cpu.num_cpus, 8u);
  EXPECT_FLOAT_EQ(cpu.max_usage, 0.75f);
  EXPECT_TRUE(std::isnan(cpu.avg_usage));  // the NaN still counts in the sum

  const float plain[] = {0.25f, 0.75f};
  EXPECT_FLOAT_EQ(summarize_cpu(plain, 1).avg_usage, 0.5f);
  const CpuUsage none = summarize_cpu({}, 1);
  EXPECT_EQ(none.max_usage, 0);
  EXPECT_TRUE(std::isnan(none.avg_usage));
}

TEST(ResourceUsage, BlocksAreGroupedByWhenTheyWereLastDrawn) {
  BlockHarness h;
  const LocalDateTime now = LocalDateTime::now();
  auto drawn_ago = [&](std::optional<std::chrono::seconds> ago) {
    Block block = h.make();
    terminal::model::block::testing::run_command(block, "ls", "a\nb");
    block.finish(0);
    if (ago) block.mark_drawn(LocalDateTime{now.utc - *ago, now.utc_offset_seconds});
    return block;
  };
  BlockMemoryUsage usage;
  using std::chrono::seconds;
  for (auto ago : {std::optional(seconds(299)), std::optional(seconds(-30)), std::optional(seconds(300)),
                   std::optional(seconds(3'599)), std::optional(seconds(3'600)), std::optional(seconds(86'400)),
                   std::optional<seconds>()}) {
    usage.add(drawn_ago(ago), now);
  }
  const Block sample = drawn_ago(std::nullopt);
  const std::uint64_t lines = block_content_lines(sample);
  const std::uint64_t bytes = block_estimated_bytes(sample);
  EXPECT_EQ(lines, 1u + 2u);  // the command line and two output lines
  EXPECT_GT(bytes, 18'272u);
  EXPECT_EQ(usage.total_blocks, 7u);
  EXPECT_EQ(usage.total_lines, 7 * lines);
  EXPECT_EQ(usage.active, (BlockStats{2, 2 * lines, 2 * bytes}));
  EXPECT_EQ(usage.inactive_5m, (BlockStats{2, 2 * lines, 2 * bytes}));
  EXPECT_EQ(usage.inactive_1h, (BlockStats{1, lines, bytes}));
  EXPECT_EQ(usage.inactive_24h, (BlockStats{2, 2 * lines, 2 * bytes}));
}

TEST(ResourceUsage, MemoryReportOnInternalChannelsAfterTheFifthReport) {
  BlockHarness h;
  const Block block = h.make();
  std::vector<std::pair<std::string, nlohmann::json>> sent;
  int walks = 0;
  auto context = [&](Channel channel) {
    return ReportContext{channel, 4,
                         [&](const std::function<void(const Block&)>& visit) {
                           ++walks;
                           visit(block);
                         },
                         [&](std::string_view name, nlohmann::json json) { sent.emplace_back(name, std::move(json)); }};
  };
  const float samples[] = {0.5f};

  std::uint64_t counter = 9;
  report_resource_usage(counter, 1000, samples, context(Channel::Stable));
  EXPECT_EQ(walks, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "perf_metrics.resource_usage");
  EXPECT_EQ(sent[0].second["mem"]["total_application_usage_bytes"], 1000);
  EXPECT_EQ(sent[0].second["cpu"]["num_cpus"], 4);
  EXPECT_EQ(counter, 9u);

  sent.clear();
  counter = 4;
  report_resource_usage(counter, 1000, samples, context(Channel::Dev));
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(counter, 4u);

  sent.clear();
  counter = 5;
  report_resource_usage(counter, 2000, samples, context(Channel::Local));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].first, "perf_metrics.memory_usage");
  EXPECT_EQ(sent[1].second["total_blocks"], 1);
  EXPECT_EQ(sent[1].second["inactive_24h_stats"]["num_blocks"], 1);  // never drawn
  EXPECT_EQ(sent[1].second["total_application_usage_bytes"], 2000);
  EXPECT_EQ(counter, 0u);
}

}  // namespace
}  // namespace kivo::system::info
