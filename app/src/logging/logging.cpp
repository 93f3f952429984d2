#include "logging/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "channel/state.h"
#include "fatal.h"
#include "log.h"
#include "paths/paths.h"

namespace kivo::logging {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> initialized{false};

// Present with a value that is valid text, even an empty one.
bool variable_set(const char* name) { return std::getenv(name) != nullptr; }

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::err:
    case spdlog::level::critical: return "ERROR";
    case spdlog::level::warn: return "WARN";
    case spdlog::level::info: return "INFO";
    case spdlog::level::debug: return "DEBUG";
    default: return "TRACE";
  }
}

std::string_view level_style(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::err:
    case spdlog::level::critical: return "\x1b[1;31m";
    case spdlog::level::warn: return "\x1b[33m";
    case spdlog::level::info: return "\x1b[34m";
    case spdlog::level::debug: return "\x1b[32m";
    default: return "\x1b[36m";
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string format_terminal_record(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                                   std::string_view message, bool styled) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  std::string line = clock;
  line += ' ';
  if (styled) line += level_style(level);
  line += '[';
  line += level_name(level);
  line += ']';
  if (styled) line += "\x1b[0m";
  line += ' ';
  line += message;
  line += '\n';
  return line;
}

// One formatted write per record to a file descriptor the sink owns (or standard error).
class RecordSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  enum class Format { file, terminal };
  RecordSink(int fd, Format format, bool styled) : fd_(fd), format_(format), styled_(styled) {}
  ~RecordSink() override {
    if (fd_ > 2) ::close(fd_);
  }

  // Later records go to `fd` (owned); the file written so far is closed.
  void switch_to(int fd) {
    std::lock_guard lock(mutex_);
    if (fd_ > 2) ::close(fd_);
    fd_ = fd;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string_view message(msg.payload.data(), msg.payload.size());
    write_all(fd_, format_ == Format::file ? format_file_record(msg.time, msg.level, message)
                                           : format_terminal_record(msg.time, msg.level, message, styled_));
  }
  void flush_() override {}

 private:
  int fd_;
  Format format_;
  bool styled_;
};

fs::path sibling(std::string_view suffix) { return log_directory() / (log_file_name() + std::string(suffix)); }

void rename_quietly(const fs::path& from, const fs::path& to) {
  std::error_code ignored;
  fs::rename(from, to, ignored);
}

// The file sink of a main process that found a log file, until it holds its own log.
std::shared_ptr<RecordSink> shared_log_sink;

// The main log waits as ".old.temp" for the rotation. One still waiting there (its run ended
// before its rotation) is filed first, so that it is not overwritten.
void set_aside_main_log() {
  std::error_code error;
  if (fs::exists(sibling(".old.temp"), error)) rotate_logs();
  rename_quietly(sibling(""), sibling(".old.temp"));
}

}  // namespace

std::filesystem::path log_directory() {
  auto data = kivo_core::paths::data_dir();
  return data.empty() ? fs::path("logs") : data / "logs";
}

std::string log_file_name() { return kivo_core::channel::ChannelState::logfile_name(); }

spdlog::sink_ptr file_record_sink(int fd) { return std::make_shared<RecordSink>(fd, RecordSink::Format::file, false); }

bool should_log_to_file() {
  return isatty(STDOUT_FILENO) == 0 && !variable_set("CI") && !variable_set("KIVO_INTEGRATION");
}

std::string format_file_record(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                               std::string_view message) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line = stamp;
  line += " [";
  line += level_name(level);
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::expected<void, InitError> init(bool is_recovery_process) {
  if (initialized.exchange(true)) kivo::fatal("Should not have already initialized a logger");
  kivo::log::set_filter(kivo::log::filter_from_environment("info"));
  if (!should_log_to_file()) {
    const char* no_color = std::getenv("NO_COLOR");
    bool styled = isatty(STDERR_FILENO) != 0 && !(no_color && *no_color);
    kivo::log::add_sink(std::make_shared<RecordSink>(STDERR_FILENO, RecordSink::Format::terminal, styled));
    return {};
  }
  std::error_code error;
  fs::create_directories(log_directory(), error);
  if (error) {
    return std::unexpected(InitError{"could not create the log folder " + log_directory().string() + ": " +
                                     error.message()});
  }
  fs::path path = is_recovery_process ? sibling(".recovery") : sibling("");
  // Until it holds the instance lock, a main process adds to the log it finds: that of the
  // running instance it may forward to, which must go on whole.
  // A log this process creates holds only its own records: it needs no setting aside.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | (is_recovery_process ? O_TRUNC : O_EXCL), 0600);
  const bool found = fd < 0 && errno == EEXIST;
  if (found) fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    return std::unexpected(InitError{"could not create the log file " + path.string() + ": " + std::strerror(errno)});
  }
  auto sink = std::make_shared<RecordSink>(fd, RecordSink::Format::file, false);
  if (found) shared_log_sink = sink;
  kivo::log::add_sink(std::move(sink));
  return {};
}

void start_own_log() {
  if (!shared_log_sink) return;
  set_aside_main_log();
  fs::path path = sibling("");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    kivo::log::get("kivo::logging")->error("could not create the log file {}: {}", path.string(), std::strerror(errno));
    return;
  }
  shared_log_sink->switch_to(fd);
  shared_log_sink.reset();
}

void rotate_logs() {
  if (!should_log_to_file()) return;
  std::error_code ignored;
  fs::remove(sibling(".old.4"), ignored);
  for (int k = 3; k >= 0; --k) {
    rename_quietly(sibling(".old." + std::to_string(k)), sibling(".old." + std::to_string(k + 1)));
  }
  rename_quietly(sibling(".old.temp"), sibling(".old.0"));
}

void remove_recovery_log() {
  if (!should_log_to_file()) return;
  std::error_code ignored;
  fs::remove(sibling(".recovery"), ignored);
}

void adopt_recovery_log() {
  if (!should_log_to_file()) return;
  set_aside_main_log();
  rename_quietly(sibling(".recovery"), sibling(""));
}

}  // namespace kivo::logging
