// How a dropped shared session is joined again: one attempt at once, then retries after a delay
// that grows by a factor and is stretched by a random share, so many clients do not retry in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"

namespace kivo::terminal::shared_session::network {

struct ReconnectRetryPolicy {
  std::optional<float> delay_multiplier = 1.2f;
  std::optional<float> jitter = 0.2f;
  kivoui::Duration interval = std::chrono::seconds(1);
  std::uint64_t remaining_retries = 18;

  // The wait before the next attempt: in [interval, interval × (1 + jitter)).
  kivoui::Duration delay() const { return jitter ? kivoui::jittered_duration(interval, *jitter) : interval; }
  // After the wait: one retry fewer, a longer interval.
  void advance() {
    if (remaining_retries > 0) --remaining_retries;
    if (delay_multiplier) {
      const float seconds = std::chrono::duration<float>(interval).count() * *delay_multiplier;
      interval = std::chrono::duration_cast<kivoui::Duration>(std::chrono::duration<float>(seconds));
    }
  }
};

inline const ReconnectRetryPolicy RECONNECT_RETRY_POLICY{};

}  // namespace kivo::terminal::shared_session::network
