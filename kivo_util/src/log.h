// Logging set-up shared by every library.
//
// A module logs through the logger named by its module path ("kivo::terminal::model::ansi").
// All loggers write to one shared set of sinks, so sinks installed later (the log file) reach
// loggers made earlier. Levels come from a filter text in the form of the standard log-filter
// variable, `SPDLOG_LEVEL`: comma-separated entries, each a level ("info") or a module path
// prefix, "=" and a level ("kivo::terminal=trace"). The longest matching prefix wins.
//
// Thread-safe: loggers may be fetched and used from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>

namespace kivo::log {

// The name of the standard log-filter environment variable.
inline constexpr const char* filter_variable = "SPDLOG_LEVEL";

struct Filter {
  spdlog::level::level_enum default_level = spdlog::level::info;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> modules;

  // Parses a filter text; nullopt when any entry is not understood. Modules the text names
  // nothing for log at `unnamed_level`.
  static std::optional<Filter> parse(std::string_view text,
                                     spdlog::level::level_enum unnamed_level = spdlog::level::info);
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// The logger of a module path; made on first use with the current filter's level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Replaces the filter and re-levels every existing logger.
void set_filter(Filter filter);

// Reads the filter from `SPDLOG_LEVEL`, falling back to `fallback` when the variable is absent
// or does not parse.
Filter filter_from_environment(std::string_view fallback,
                               spdlog::level::level_enum unnamed_level = spdlog::level::info);

enum class Stream { standard_output, standard_error };

// Installs the console sink (standard error unless told otherwise); colours are off when
// NO_COLOR is non-empty. A second call does nothing.
void install_console_sink(Stream stream = Stream::standard_error);
bool console_installed();

// Adds a sink that every logger writes to from now on.
void add_sink(spdlog::sink_ptr sink);

}  // namespace kivo::log
