#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

namespace kivoui_extras::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

constexpr std::string_view temporary_infix = ".tmp-";
constexpr std::size_t temporary_suffix_length = 6;  // what mkostemp fills in

bool is_temporary_name(std::string_view name, std::string_view target_name) {
  if (!name.starts_with(target_name)) return false;
  name.remove_prefix(target_name.size());
  if (!name.starts_with(temporary_infix)) return false;
  name.remove_prefix(temporary_infix.size());
  return name.size() == temporary_suffix_length &&
         std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A new temporary file for `path`, locked for as long as it stays open. A cleaner may take an
// unlocked file in the moment between its creation and its lock; then it is gone and another is
// made.
std::expected<int, std::error_code> create_locked_temporary(const std::filesystem::path& path,
                                                           std::string& temporary) {
  for (;;) {
    temporary = path.string();
    temporary += temporary_infix;
    temporary.append(temporary_suffix_length, 'X');
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    // Where the file system has no locks, cleaners cannot lock either and leave every file.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      auto error = last_error();
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(error);
    }
    if (info.st_nlink > 0) return fd;
    ::close(fd);
  }
}

std::expected<void, std::error_code> create_folders(const std::filesystem::path& folder, mode_t mode) {
  if (folder.empty()) return {};
  struct stat info;
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return std::unexpected(std::error_code(ENOTDIR, std::system_category()));
  }
  if (auto parent = create_folders(folder.parent_path(), mode); !parent) return parent;
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return std::unexpected(last_error());
  return {};
}

// The file that a write to `path` replaces: the end of its chain of symbolic links. A chain
// longer than the kernel follows (40 links) is a loop: then the link itself is replaced.
std::filesystem::path write_target(const std::filesystem::path& path) {
  std::filesystem::path target = path;
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) return target;
    auto next = std::filesystem::read_symlink(target, error);
    if (error) return target;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return path;
}

}  // namespace

std::expected<struct stat, std::error_code> write_file_atomically(const std::filesystem::path& link_or_file,
                                                                  std::string_view content, mode_t mode,
                                                                  mode_t folder_mode, ExistingMode existing) {
  const auto path = write_target(link_or_file);
  if (struct stat present; existing == ExistingMode::keep && ::stat(path.c_str(), &present) == 0 &&
                           S_ISREG(present.st_mode)) {
    mode = present.st_mode & 07777;
  }
  const auto folder = path.parent_path();
  if (auto created = create_folders(folder, folder_mode); !created) {
    return std::unexpected(created.error());
  }

  std::string temporary;
  auto created = create_locked_temporary(path, temporary);
  if (!created) return std::unexpected(created.error());
  const int fd = *created;
  auto fail = [&](std::error_code error) -> std::expected<struct stat, std::error_code> {
    ::unlink(temporary.c_str());
    ::close(fd);
    return std::unexpected(error);
  };
  if (::fchmod(fd, mode) != 0) return fail(last_error());
  std::size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_error());
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(last_error());
  struct stat written_status;
  if (::fstat(fd, &written_status) != 0) return fail(last_error());
  // Still locked while renamed, so no cleaner takes the file on its way into place.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(last_error());
  ::close(fd);
  // The rename itself must reach the disk, or a crash could bring the old name back.
  int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return written_status;
}

std::size_t remove_abandoned_temporaries(const std::filesystem::path& link_or_file) {
  const auto path = write_target(link_or_file);
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const auto target_name = path.filename().string();
  std::size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& candidate = it->path();
    if (!is_temporary_name(candidate.filename().string(), target_name)) continue;
    // Opened without following a link and without waiting on a FIFO; then only a file that no
    // writer holds, still under its name, is removed.
    int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                     ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
                     named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (abandoned && ::unlink(candidate.c_str()) == 0) ++removed;
    ::close(fd);
  }
  return removed;
}

}  // namespace kivoui_extras::platform
