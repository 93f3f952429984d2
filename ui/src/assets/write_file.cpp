/*
 * Writes a buffer to a path with POSIX calls and returns the first failure as an error code. The
 * target is truncated in place, so a failure midway leaves a partly written file.
 */
#include "assets/write_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivoui::assets {

std::expected<void, std::error_code> write_file_creating_parents(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t piece = std::min<std::size_t>(8192, bytes.size() - written);
    const ssize_t n = ::write(fd, bytes.data() + written, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const std::error_code error(errno, std::generic_category());
      ::close(fd);
      return std::unexpected(error);
    }
    // A short write advances by what was accepted, and the next round continues from there.
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

}  // namespace kivoui::assets
