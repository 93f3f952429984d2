#include "sync/channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fatal.h"

namespace kivo::sync::detail {

EventFd::EventFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) kivo::fatal(std::string("eventfd for a channel failed: ") + std::strerror(errno));
}

EventFd::~EventFd() { ::close(fd_); }

void EventFd::raise() {
  std::uint64_t one = 1;
  // A full counter (EAGAIN) is still readable, which is all that matters.
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

void EventFd::clear() {
  std::uint64_t value;
  [[maybe_unused]] auto n = ::read(fd_, &value, sizeof value);
}

}  // namespace kivo::sync::detail
