#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kivoui_extras::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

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

}  // namespace

std::expected<struct stat, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                                  std::string_view content, mode_t mode,
                                                                  mode_t folder_mode) {
  const auto folder = path.parent_path();
  if (auto created = create_folders(folder, folder_mode); !created) {
    return std::unexpected(created.error());
  }

  std::string temporary = path.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  auto fail = [&](std::error_code error) -> std::expected<struct stat, std::error_code> {
    ::close(fd);
    ::unlink(temporary.c_str());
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
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(last_error());
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto error = last_error();
    ::unlink(temporary.c_str());
    return std::unexpected(error);
  }
  // The rename itself must reach the disk, or a crash could bring the old name back.
  int folder_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return written_status;
}

}  // namespace kivoui_extras::platform
