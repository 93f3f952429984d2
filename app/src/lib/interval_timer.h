// How long the phases of a start take: named marks on a monotonic clock from the start instant.
//
// Created by the run sequence, carried in the launch state, then registered as a singleton model
// so later code can add marks. A mark only copies its name and reads the clock, so marking does
// not distort what it measures. UI thread only once registered.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::interval_timer {

using Instant = std::chrono::steady_clock::time_point;

struct Mark {
  std::string name;
  Instant instant;
};

struct ReportEntry {
  std::string name;
  std::uint64_t marginal_duration_ms = 0;
  std::uint64_t cumulative_duration_ms = 0;
  friend bool operator==(const ReportEntry&, const ReportEntry&) = default;
};

class IntervalTimer {
 public:
  explicit IntervalTimer(Instant start) : start_(start) {}

  void mark(std::string_view name) { marks_.push_back({std::string(name), std::chrono::steady_clock::now()}); }
  // For marks whose instant was taken elsewhere (and for tests).
  void mark_at(std::string_view name, Instant instant) { marks_.push_back({std::string(name), instant}); }

  // One entry per mark, in order. Each interval is truncated to whole milliseconds before it is
  // added, so the cumulative value may fall short by up to a millisecond per mark.
  std::vector<ReportEntry> report() const;

  const std::vector<Mark>& marks() const { return marks_; }
  Instant start() const { return start_; }

 private:
  Instant start_;
  std::vector<Mark> marks_;
};

// {"name", "marginal_duration_ms", "cumulative_duration_ms"} in that order, as "timing_data" holds them.
nlohmann::ordered_json report_json(const std::vector<ReportEntry>& report);

}  // namespace kivo::interval_timer
