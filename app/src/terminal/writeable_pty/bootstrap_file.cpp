/*
 * Puts a bootstrap script into a new temporary file readable and writable only by its owner, and
 * ties that file's life to a move-only object. Creation picks a random name, writes the whole
 * script and hands back the object; destroying it or assigning over it deletes the file. A failure
 * is logged and comes back as nullopt, so the caller can deliver the script another way. A
 * separate lookup finds a PowerShell script in the install folder, which needs no temporary file.
 */
#include "terminal/writeable_pty/bootstrap_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log.h"
#include "util/windows_util.h"

namespace kivo::terminal::writeable_pty {

namespace {
constexpr std::string_view log_target = "kivo::terminal::writeable_pty::bootstrap_file";

std::string random_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != sizeof bytes) {
    for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string out;
  // The array's size counts its closing NUL, so subtracting 1 keeps the index within the 62
  // letters and digits.
  for (auto b : bytes) out += alphabet[b % (sizeof alphabet - 1)];
  return out;
}
}  // namespace

std::optional<BootstrapFile> BootstrapFile::create(std::string_view script, ShellType shell,
                                                   const std::filesystem::path& directory) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto path = directory / (".tmp" + random_suffix() + (shell == ShellType::PowerShell ? ".ps1" : ""));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // O_EXCL refuses a name that already exists; only that failure is worth a new suffix, up to
      // 8 attempts in all.
      if (errno == EEXIST) continue;
      log::get(log_target)->warn("Error when creating temporary bootstrap file: could not create temporary file: {}",
                                 std::strerror(errno));
      return std::nullopt;
    }
    // Owns the path before the first write, so a failed write deletes the partial file on return.
    BootstrapFile file(path);
    std::string_view rest = script;
    while (!rest.empty()) {
      ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Saved first because close() may overwrite errno before it is logged.
        int error = errno;
        ::close(fd);
        log::get(log_target)->warn(
            "Error when creating temporary bootstrap file: could not write bootstrap script to temporary file: {}",
            std::strerror(error));
        return std::nullopt;  // `file` deletes it
      }
      // A write may take only part of the data: after 4096 of 10000 bytes, the loop goes on with
      // the remaining 5904.
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    return file;
  }
  log::get(log_target)->warn("Error when creating temporary bootstrap file: could not create temporary file");
  return std::nullopt;
}

BootstrapFile& BootstrapFile::operator=(BootstrapFile&& other) noexcept {
  if (this != &other) {
    // Deletes the file held so far; `other` then has an empty path, for which remove() does
    // nothing.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

BootstrapFile::~BootstrapFile() { remove(); }

void BootstrapFile::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  if (ec) log::get("kivo::terminal::writeable_pty::bootstrap_file::imp")->warn("Unable to remove temporary bootstrap file: {}", ec.message());
  path_.clear();
}

std::optional<std::filesystem::path> installed_script_path(ShellType shell) {
  if (shell != ShellType::PowerShell) return std::nullopt;
  auto dir = util::windows::install_dir();
  if (!dir) {
    log::get(log_target)->warn("Unable to get install dir");
    return std::nullopt;
  }
  auto path = *dir / "pwsh.ps1";
  std::error_code ec;
  // With the error code overload a failed check does not throw and counts as absent.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return path;
}

}  // namespace kivo::terminal::writeable_pty
