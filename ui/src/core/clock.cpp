#include "core/clock.h"

namespace kivoui {

namespace {
std::function<Instant()>& clock_override() {
  static std::function<Instant()> clock;
  return clock;
}
}  // namespace

Instant monotonic_now() {
  const auto& clock = clock_override();
  return clock ? clock() : std::chrono::steady_clock::now();
}

void set_monotonic_clock(std::function<Instant()> clock) { clock_override() = std::move(clock); }

}  // namespace kivoui
