/*
 * Hands out named spdlog loggers that share one distributing sink, with levels set by a text
 * filter. Loggers are cached by name in a process-wide registry, whose mutex guards the map, the
 * filter and the console flag. A logger takes its level from the current filter when it is made,
 * and set_filter goes back over the cached ones. Sinks attach to the shared distributor, so
 * loggers need no change when one is added.
 */
#include "log.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace kivo::log {
namespace {

struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
  Filter filter;
  bool console = false;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: loggers outlive static teardown
  return *instance;
}

// Matches exact lower-case names only: "INFO" or "warning" gives nullopt, which makes the whole
// filter text fail to parse.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> names[] = {
      {"trace", spdlog::level::trace}, {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},   {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},   {"off", spdlog::level::off},
  };
  for (auto [name, level] : names) {
    if (text == name) return level;
  }
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// Consumes the text one comma-separated entry at a time. For "warn, kivo::terminal=trace" the
// first entry replaces the default level and the second adds a module rule. Empty entries are
// skipped, so an empty text succeeds with only `unnamed_level`; of several bare levels the last
// one stands.
std::optional<Filter> Filter::parse(std::string_view text, spdlog::level::level_enum unnamed_level) {
  Filter filter;
  filter.default_level = unnamed_level;
  while (!text.empty()) {
    auto comma = text.find(',');
    auto entry = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (entry.empty()) continue;
    auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      auto level = parse_level(entry);
      if (!level) return std::nullopt;
      filter.default_level = *level;
      continue;
    }
    auto module = trim(entry.substr(0, equals));
    auto level = parse_level(trim(entry.substr(equals + 1)));
    if (module.empty() || !level) return std::nullopt;
    filter.modules.emplace_back(std::string(module), *level);
  }
  return filter;
}

spdlog::level::level_enum Filter::level_for(std::string_view target) const {
  auto best = default_level;
  size_t best_length = 0;
  for (const auto& [module, level] : modules) {
    if (!target.starts_with(module)) continue;
    // A prefix must end at a whole path segment: "kivo::terminal" covers "kivo::terminal::model"
    // but not "kivo::terminals".
    bool on_boundary = target.size() == module.size() || target.substr(module.size()).starts_with("::");
    // With >= a later entry of equal length replaces an earlier one, so the last of two rules for
    // the same module applies.
    if (on_boundary && module.size() >= best_length) {
      best = level;
      best_length = module.size();
    }
  }
  return best;
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& reg = registry();
  // Held from lookup to insertion, so two threads asking for the same new name get one logger, and
  // set_filter cannot slip in between choosing the level and caching the logger.
  std::lock_guard lock(reg.mutex);
  auto it = reg.loggers.find(std::string(target));
  if (it != reg.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), reg.sinks);
  logger->set_level(reg.filter.level_for(target));
  // Warnings and worse are flushed at once; lower levels may wait in a sink's buffer.
  logger->flush_on(spdlog::level::warn);
  reg.loggers.emplace(std::string(target), logger);
  return logger;
}

void set_filter(Filter filter) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.filter = std::move(filter);
  for (auto& [name, logger] : reg.loggers) logger->set_level(reg.filter.level_for(name));
}

Filter filter_from_environment(std::string_view fallback, spdlog::level::level_enum unnamed_level) {
  if (const char* value = std::getenv(filter_variable)) {
    // A variable that is set but empty still parses, giving `unnamed_level` for every module and
    // not the fallback.
    if (auto filter = Filter::parse(value, unnamed_level)) return *filter;
  }
  return Filter::parse(fallback, unnamed_level).value_or(Filter{});
}

void install_console_sink(Stream stream) {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (reg.console) return;
  const char* no_color = std::getenv("NO_COLOR");
  auto mode = no_color && *no_color ? spdlog::color_mode::never : spdlog::color_mode::automatic;
  spdlog::sink_ptr sink;
  if (stream == Stream::standard_output) {
    sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
  } else {
    sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
  }
  // The formatter is set before the sink joins the distributor, so no message reaches the console
  // in the default layout. Times are in UTC, as the trailing Z says.
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %n: %v",
                                                                   spdlog::pattern_time_type::utc));
  reg.sinks->add_sink(sink);
  reg.console = true;
}

bool console_installed() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  return reg.console;
}

// Needs no registry lock: the `sinks` pointer is not reassigned after construction, and
// dist_sink_mt guards its own list.
void add_sink(spdlog::sink_ptr sink) { registry().sinks->add_sink(std::move(sink)); }

}  // namespace kivo::log
