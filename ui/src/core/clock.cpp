#include "core/clock.h"

#include <cmath>
#include <cstdint>
#include <random>

#include "fatal.h"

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

namespace {

// A duration times a float the way timers compute it: seconds as a float, then back.
Duration scaled(Duration d, float factor) {
  const float seconds = std::chrono::duration<float>(d).count() * factor;
  if (!std::isfinite(seconds) || seconds < 0 ||
      seconds >= static_cast<float>(std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count())) {
    kivo::fatal("a jittered timer needs a non-negative, finite stretch");
  }
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Duration jittered_duration(Duration d, float factor) {
  thread_local std::mt19937 random{std::random_device{}()};
  const Duration spread = scaled(d, factor);
  // The top 24 bits of a 32-bit draw: uniform in [0, 1) with every value a float holds exactly.
  const float u = static_cast<float>(static_cast<std::uint32_t>(random()) >> 8) * 5.9604645e-8f;
  const Duration extra = scaled(spread, u);
  if (d > Duration::max() - extra) kivo::fatal("a jittered timer overflowed");
  return d + extra;
}

}  // namespace kivoui
