#include "fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "log.h"

namespace kivo {
namespace {
std::atomic<FatalHook> fatal_hook{nullptr};
}  // namespace

void set_fatal_hook(FatalHook hook) { fatal_hook.store(hook); }

void fatal(std::string_view message) {
  auto logger = log::get("kivo::fatal");
  logger->error("{}", message);
  logger->flush();
  // The console sink may not be installed yet (or at all): the message must still be seen.
  if (!log::console_installed()) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
  }
  if (auto hook = fatal_hook.load()) hook(message);
  std::abort();
}

}  // namespace kivo
