#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace kivo::test_support {

// A process's command line, its arguments joined by NULs; empty when it has ended. Read with
// read(2): a process that exits mid-read fails it with ESRCH, which a filebuf throws.
inline std::string process_command_line(const std::string& pid) {
  std::string text;
  int fd = ::open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace kivo::test_support
