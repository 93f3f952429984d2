#include "user_preferences/json_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "log.h"
#include "paths/paths.h"
#include "platform/atomic_file.h"

namespace kivoui_extras::user_preferences {
namespace {

constexpr const char* log_target = "kivoui_extras::user_preferences::json_file";

std::error_code last_error() { return {errno, std::system_category()}; }

// What identifies one version of the file on disk.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const Stamp& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

// An exclusive lock on the lock file (created with mode 0600 when missing), held for its lifetime.
class FileLock {
 public:
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& file) {
    std::error_code ignored;  // a folder that cannot be made fails the open below
    std::filesystem::create_directories(file.parent_path(), ignored);
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(last_error());
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    return FileLock(fd);
  }
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

Stamp stamp_of(const struct stat& info) {
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// Values are texts one level down; this leaves room for other tools' values while keeping the
// copies and writes of the parsed file (recursive in the JSON library) far from the stack's end.
constexpr int nesting_limit = 64;

// The file's object, or nothing when it is not an object or nests past the limit.
std::optional<nlohmann::json> parse_file(std::string_view text) {
  bool too_deep = false;
  auto parsed = nlohmann::json::parse(
      text,
      [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        // Past the limit nothing more is kept, so the parse stays flat in memory too.
        if (depth > nesting_limit) too_deep = true;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  if (too_deep || parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

struct JsonFileUserPreferences::Cache {
  nlohmann::json values = nlohmann::json::object();
  Stamp stamp;
};

JsonFileUserPreferences::JsonFileUserPreferences(std::filesystem::path file)
    : file_(std::move(file)), lock_file_(std::filesystem::path(file_) += ".lock") {
  // Writers killed mid-write leave their temporary files; nothing else ever removes them.
  if (auto removed = platform::remove_abandoned_temporaries(file_); removed > 0) {
    kivo::log::get(log_target)->info("removed {} temporary files of interrupted writes to {}", removed, file_.string());
  }
}
JsonFileUserPreferences::~JsonFileUserPreferences() = default;

std::expected<void, std::error_code> JsonFileUserPreferences::load_locked() {
  auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    kivo::log::get(log_target)->error("unable to access Kivo preferences file {}: {}", file_.string(),
                                      error.message());
    cache_.reset();
    return std::unexpected(error);
  };

  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return fail(last_error());
    // No file yet; its folder must still be reachable, or writes could never succeed.
    struct stat folder;
    auto parent = file_.parent_path();
    if (!parent.empty() && ::stat(parent.c_str(), &folder) == 0 && !S_ISDIR(folder.st_mode)) {
      return fail(std::error_code(ENOTDIR, std::system_category()));
    }
    if (!parent.empty() && ::stat(parent.c_str(), &folder) != 0 && errno != ENOENT) {
      return fail(last_error());
    }
    if (!cache_ || cache_->stamp.exists) cache_ = std::make_unique<Cache>();
    return {};
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    auto error = last_error();
    ::close(fd);
    return fail(error);
  }
  Stamp stamp = stamp_of(info);
  if (cache_ && cache_->stamp == stamp) {
    ::close(fd);
    return {};
  }
  std::string text;
  char buffer[8192];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return fail(error);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);

  auto parsed = parse_file(text);
  if (!parsed) {
    auto aside = fmt::format("{}.corrupt-{}", file_.string(),
                             std::chrono::system_clock::now().time_since_epoch().count());
    // The values last read stay (a hand edit gone wrong loses nothing the running app knew);
    // the next write puts them back in a whole file.
    const bool kept = cache_ && !cache_->values.empty();
    kivo::log::get(log_target)
        ->error("preferences file {} does not parse; moved aside to {} and {}", file_.string(), aside,
                kept ? "keeping the values read before" : "starting empty");
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
      kivo::log::get(log_target)->error("could not move {} aside: {}", file_.string(),
                                        last_error().message());
    }
    auto values = kept ? std::move(cache_->values) : nlohmann::json::object();
    cache_ = std::make_unique<Cache>(Cache{std::move(values), Stamp{}});
    return {};
  }
  cache_ = std::make_unique<Cache>(Cache{std::move(*parsed), stamp});
  return {};
}

std::expected<void, std::error_code> JsonFileUserPreferences::store_locked(nlohmann::json next) {
  std::string text;
  try {
    text = next.dump(2);
  } catch (const nlohmann::json::exception&) {
    // A key or value that is not UTF-8 cannot be stored as JSON text.
    return std::unexpected(std::error_code(EILSEQ, std::system_category()));
  }
  auto written = platform::write_file_atomically(file_, text, 0600);
  if (!written) {
    kivo::log::get(log_target)->error("unable to access Kivo preferences file {}: {}", file_.string(),
                                      written.error().message());
    return std::unexpected(written.error());
  }
  cache_ = std::make_unique<Cache>(Cache{std::move(next), stamp_of(*written)});
  return {};
}

std::expected<void, std::error_code> JsonFileUserPreferences::write_value(std::string_view key,
                                                                          std::string_view value) {
  std::lock_guard lock(mutex_);
  auto file_lock = FileLock::acquire(lock_file_);
  if (!file_lock) return std::unexpected(file_lock.error());
  if (auto loaded = load_locked(); !loaded) return loaded;
  auto next = cache_->values;
  next[std::string(key)] = std::string(value);
  return store_locked(std::move(next));
}

std::expected<std::optional<std::string>, std::error_code> JsonFileUserPreferences::read_value(
    std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto loaded = load_locked(); !loaded) return std::unexpected(loaded.error());
  auto found = cache_->values.find(std::string(key));
  // Values of another type (written by another tool) are not usable values.
  if (found == cache_->values.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::expected<void, std::error_code> JsonFileUserPreferences::remove_value(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto file_lock = FileLock::acquire(lock_file_);
  if (!file_lock) return std::unexpected(file_lock.error());
  if (auto loaded = load_locked(); !loaded) return loaded;
  if (!cache_->values.contains(std::string(key))) return {};
  auto next = cache_->values;
  next.erase(std::string(key));
  return store_locked(std::move(next));
}

std::unique_ptr<UserPreferences> for_channel() {
  auto dirs = kivo_core::paths::project_dirs();
  auto folder = dirs ? dirs->preference_dir : std::filesystem::path();
  return std::make_unique<JsonFileUserPreferences>(folder / "user_preferences.json");
}

}  // namespace kivoui_extras::user_preferences
