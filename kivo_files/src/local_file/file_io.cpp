/*
 * Reads and writes whole files through POSIX calls, turning errno into the returned error. Calls
 * interrupted by a signal are repeated, and the descriptor is closed on every path out.
 */
#include "local_file/file_io.h"

#include "text/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kivo_files {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  std::string content;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      // No data was lost, so the read is simply tried again.
      if (errno == EINTR) continue;
      // Taken before close, which may change errno.
      auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Checked on the whole content, because a multi-byte character may be split between two reads.
  if (!kivo::text::is_valid_utf8(content)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return content;
}

std::expected<void, std::error_code> write_text_file(const std::filesystem::path& path, std::string_view content) {
  auto parent = path.parent_path();
  // A bare file name such as "bare.txt" has no parent folder to create.
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return std::unexpected(error);
  }
  // O_TRUNC empties an existing file right here, so empty content needs no write.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  std::size_t written = 0;
  while (written < content.size()) {
    // write may accept fewer bytes than offered: if 6 of 10 are taken, the next call starts at
    // offset 6 with 4 left.
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = last_error();
      ::close(fd);
      return std::unexpected(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Some write errors surface only at close, so its result counts.
  if (::close(fd) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace kivo_files
