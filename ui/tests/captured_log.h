// Every record logged from the first call on, as "<target>: <message>", for tests that look
// for a line. One sink per test binary; it keeps the last 64 records.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>

#include "log.h"

namespace kivoui::testing {

inline std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> captured_log() {
  static auto sink = [] {
    auto s = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    s->set_pattern("%n: %v");
    kivo::log::add_sink(s);
    return s;
  }();
  return sink;
}

inline bool logged(const std::string& line) {
  for (const auto& l : captured_log()->last_formatted()) {
    if (l.find(line) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kivoui::testing
