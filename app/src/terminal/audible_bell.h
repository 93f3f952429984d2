// The audible bell: a short tone of our own played through the audio device, or the X server's
// bell when no audio device opens. The terminal view rings it on a session's bell event while
// the terminal settings' "UseAudibleBell" is on.
//
// Ringing never blocks the caller: the tone plays on its own thread, and a ring that arrives
// while one is still sounding is dropped (a stream of BEL bytes gives one tone, not a queue).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivo::terminal {

inline constexpr int bell_sample_rate = 48'000;

// Mono signed 16-bit samples of the tone: 880 Hz for 120 ms, faded in and out so it does not click.
std::vector<std::int16_t> bell_tone(int sample_rate = bell_sample_rate);

enum class BellOutcome : std::uint8_t { Played, ServerBell, Silent };
struct BellResult {
  BellOutcome outcome = BellOutcome::Played;
  std::string error = {};  // why a silent bell was silent
};

// Sounds one bell on the calling thread and waits until it has been handed to the device.
BellResult sound_bell();

class AudibleBell {
 public:
  // `sound` is what one ring does (by default `sound_bell`); `finished` hears each outcome, on
  // the bell's thread.
  explicit AudibleBell(std::function<BellResult()> sound = sound_bell,
                       std::function<void(const BellResult&)> finished = {});
  // Starts a tone unless one is sounding; answers whether it started one.
  bool ring();

 private:
  struct Shared {
    std::atomic<bool> sounding{false};
    std::function<BellResult()> sound;
    std::function<void(const BellResult&)> finished;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace kivo::terminal
