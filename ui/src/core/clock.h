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

}  // namespace kivoui
