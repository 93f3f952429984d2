/*
 * Makes a short sine tone and plays it through SDL, falling back to the X server's bell.
 * `sound_bell` tries the two in turn and blocks while it does so; the helpers answer nullopt for
 * success and a reason for failure. `AudibleBell::ring` moves that wait to a detached thread and
 * uses one atomic flag, shared with the thread, to let a single ring sound at a time.
 */
#include "terminal/audible_bell.h"

#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <thread>


namespace kivo::terminal {

namespace {

constexpr double tone_hz = 880.0;
constexpr double tone_seconds = 0.120;
constexpr double fade_seconds = 0.005;
constexpr double amplitude = 0.25 * 32767.0;

// The tone through SDL audio; why not, when no output device opens.
std::optional<std::string> play_through_audio(const std::vector<std::int16_t>& samples) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio device: ") + SDL_GetError();
  SDL_AudioSpec want{};
  want.freq = bell_sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  // A null device name asks for the default output. With no callback in `want`, the samples are
  // supplied by `SDL_QueueAudio`, and the device stays paused until it is told to start.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    std::string error = std::string("no audio device: ") + SDL_GetError();
    // Each successful init is paired with one quit, on this path as on the normal one, because SDL
    // counts the users of a subsystem.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return error;
  }
  std::optional<std::string> error;
  if (SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) == 0) {
    SDL_PauseAudioDevice(device, 0);
    // Wait for the queue to drain, but never longer than the tone and a margin.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    error = std::string("the tone was not taken: ") + SDL_GetError();
  }
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return error;
}

std::optional<std::string> ring_server_bell() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "no X display";
  const bool rang = XkbBell(display, None, 0, None) == True;
  // Xlib buffers requests, so the bell is pushed out before the connection closes.
  XFlush(display);
  XCloseDisplay(display);
  if (!rang) return "the X server did not ring its bell";
  return std::nullopt;
}

}  // namespace

std::vector<std::int16_t> bell_tone(int sample_rate) {
  const auto count = static_cast<std::size_t>(sample_rate * tone_seconds);
  const double fade = sample_rate * fade_seconds;
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The envelope is the smallest of full level, fade-in and fade-out. At 48,000 Hz there are
    // 5,760 samples and the fade spans 240: sample 0 is silent, sample 120 is at half level, and
    // the last sample, 5,759, is at zero again.
    const double envelope = std::min({1.0, i / fade, (count - 1 - i) / fade});
    const double value = amplitude * envelope * std::sin(2.0 * std::numbers::pi * tone_hz * i / sample_rate);
    samples[i] = static_cast<std::int16_t>(std::lround(value));
  }
  return samples;
}

BellResult sound_bell() {
  static const std::vector<std::int16_t> tone = bell_tone();
  const auto audio = play_through_audio(tone);
  if (!audio) return {BellOutcome::Played};
  const auto server = ring_server_bell();
  if (!server) return {BellOutcome::ServerBell};
  // Both reasons are kept, the audio one first, since both ways have failed by now.
  return {BellOutcome::Silent, *audio + "; " + *server};
}

AudibleBell::AudibleBell(std::function<BellResult()> sound, std::function<void(const BellResult&)> finished)
    : shared_(std::make_shared<Shared>()) {
  shared_->sound = std::move(sound);
  shared_->finished = std::move(finished);
}

bool AudibleBell::ring() {
  bool idle = false;
  // Testing and setting the flag in one atomic step means that of two callers at once only one
  // starts a thread.
  if (!shared_->sounding.compare_exchange_strong(idle, true)) return false;
  // The thread keeps the shared state alive, so the bell may go away while it sounds.
  std::thread([shared = shared_] {
    const BellResult rung = shared->sound();
    // Cleared before `finished` runs, so the callback may itself ring again. It can therefore
    // overlap the next tone.
    shared->sounding.store(false);
    if (shared->finished) shared->finished(rung);
  }).detach();
  return true;
}

}  // namespace kivo::terminal
