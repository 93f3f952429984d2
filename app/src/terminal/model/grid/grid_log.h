// The log target of the grid's terminal operations: one trace record with a fixed text each.
#pragma once

#include <memory>
#include <utility>

#include <spdlog/logger.h>

#include "log.h"

namespace kivo::terminal::model::grid {

// Always inline: its static's guard is one load, where a call costs more than the trace check.
[[gnu::always_inline]] inline const std::shared_ptr<spdlog::logger>& grid_log() {
  static const auto logger = kivo::log::get("kivo::terminal::model::grid::grid_handler::ansi_handler");
  return logger;
}

// Whether trace records are on, for a trace whose arguments cost something to compute.
inline bool grid_tracing() { return grid_log()->should_log(spdlog::level::trace); }

// Trace records are off in normal runs: the level is checked before the call, so an operation
// that runs per escape sequence pays a load and a branch, not a logging call.
template <class... Args>
inline void grid_trace(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  const auto& logger = grid_log();
  if (logger->should_log(spdlog::level::trace)) [[unlikely]] logger->trace(fmt, std::forward<Args>(args)...);
}

}  // namespace kivo::terminal::model::grid
