// The monotonic clock of timers, repaint deadlines and hover delays.
//
// UI-thread code reads time through `monotonic_now` so that tests can drive it by hand.
#pragma once

#include <chrono>
#include <functional>

namespace kivoui {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

Instant monotonic_now();
// Replaces the clock (tests); an empty function restores the steady clock.
void set_monotonic_clock(std::function<Instant()> clock);

// `d` stretched by a random share of itself, in [d, d * (1 + factor)), so that many clients'
// polls and retries do not fire in the same instant. Single-precision arithmetic, as timers'
// options carry their factor. A negative or non-finite stretch stops the program. Any thread.
Duration jittered_duration(Duration d, float factor);

}  // namespace kivoui
