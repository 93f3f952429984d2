// Small helpers for grid tests: make a grid, print text into it, read its screen back as text.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <map>
#include <string>
#include <vector>

#include "features/feature_flag.h"
#include "support/memory_preferences.h"
#include "log.h"
#include "user_preferences/user_preferences.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid::testing {

namespace features = kivo_core::features;
namespace cflags = kivo_terminal::model::grid::flags;
using kivo_terminal::model::grid::Color;
using kivo_terminal::model::grid::NamedColor;

// Switches the flat-storage flag for one test and restores it after.
class FlatStorageFlag {
 public:
  explicit FlatStorageFlag(bool on) : was_(features::is_enabled(features::FeatureFlag::FlatStorage)) {
    features::set_enabled(features::FeatureFlag::FlatStorage, on);
  }
  ~FlatStorageFlag() { features::set_enabled(features::FeatureFlag::FlatStorage, was_); }

 private:
  bool was_;
};

using kivo::test_support::MemoryPreferences;

// Collects what the given log targets write while it lives (debug level and up).
class LogCapture {
 public:
  explicit LogCapture(std::initializer_list<const char*> targets)
      : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_pattern("%l %v");
    kivo::log::add_sink(sink_);
    for (const char* target : targets) kivo::log::get(target)->set_level(spdlog::level::debug);
  }
  ~LogCapture() { sink_->set_level(spdlog::level::off); }
  std::string text() const {
    std::string all;
    for (const auto& line : sink_->last_formatted()) all += line;
    return all;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

inline GridHandler make_grid(std::uint64_t lines, std::uint64_t columns, std::uint64_t scrollback = 1000,
                             GridEventSink events = {}, bool alt = false) {
  return GridHandler(GridSize{lines, columns, 8, 16}, scrollback, std::move(events), alt, false, false);
}

// Prints UTF-8 text: "\n" is carriage return + line feed, everything else goes to input.
inline void print(GridHandler& g, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      g.carriage_return();
      g.linefeed();
      ++i;
      continue;
    }
    if (b >= 0x20 && b < 0x7F) {
      std::size_t j = i;
      while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
             static_cast<unsigned char>(text[j]) < 0x7F) {
        ++j;
      }
      g.input_ascii(text.substr(i, j - i));
      i = j;
      continue;
    }
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    g.input(cp);
    i += n;
  }
}

// A row as text: "." for an unwritten cell, nothing for the second half of a wide character.
inline std::string row_text(const Row& row) {
  std::string out;
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (row[c].flags & cflags::WIDE_SPACER) continue;
    if (row[c].c == 0) {
      out += '.';
    } else {
      row.append_text(c, out);
    }
  }
  return out;
}

inline std::vector<std::string> screen(const GridHandler& g) {
  std::vector<std::string> out;
  for (std::uint64_t r = g.history_size(); r < g.total_rows(); ++r) out.push_back(row_text(*g.row(r)));
  return out;
}

inline std::vector<std::string> all_rows(const GridHandler& g) {
  std::vector<std::string> out;
  for (std::uint64_t r = 0; r < g.total_rows(); ++r) out.push_back(row_text(*g.row(r)));
  return out;
}

inline const Cell& cell_at(const GridHandler& g, std::uint64_t line, std::uint64_t col) {
  return g.storage().screen(line)[col];
}

}  // namespace kivo::terminal::model::grid::testing
