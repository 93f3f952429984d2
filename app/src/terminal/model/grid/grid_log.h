// The log target of the grid's terminal operations: one trace record with a fixed text each.
#pragma once

#include <memory>

#include <spdlog/logger.h>

#include "log.h"

namespace kivo::terminal::model::grid {

inline const std::shared_ptr<spdlog::logger>& grid_log() {
  static const auto logger = kivo::log::get("kivo::terminal::model::grid::grid_handler::ansi_handler");
  return logger;
}

}  // namespace kivo::terminal::model::grid
