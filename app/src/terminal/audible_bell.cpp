#include "terminal/audible_bell.h"

#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "log.h"

namespace kivo::terminal {

namespace {

constexpr double tone_hz = 880.0;
constexpr double tone_seconds = 0.120;
constexpr double fade_seconds = 0.005;
constexpr double amplitude = 0.25 * 32767.0;

// The tone through SDL audio; false when no output device opens.
bool play_through_audio(const std::vector<std::int16_t>& samples) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = bell_sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device == 0) {
    kivo::log::get("kivo::terminal::audible_bell")->debug("No audio device for the bell: {}", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  const bool queued = SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) == 0;
  if (queued) {
    SDL_PauseAudioDevice(device, 0);
    // Wait for the queue to drain, but never longer than the tone and a margin.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (SDL_GetQueuedAudioSize(device) > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return queued;
}

bool ring_server_bell() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool rang = XkbBell(display, None, 0, None) == True;
  XFlush(display);
  XCloseDisplay(display);
  return rang;
}

}  // namespace

std::vector<std::int16_t> bell_tone(int sample_rate) {
  const auto count = static_cast<std::size_t>(sample_rate * tone_seconds);
  const double fade = sample_rate * fade_seconds;
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double envelope = std::min({1.0, i / fade, (count - 1 - i) / fade});
    const double value = amplitude * envelope * std::sin(2.0 * std::numbers::pi * tone_hz * i / sample_rate);
    samples[i] = static_cast<std::int16_t>(std::lround(value));
  }
  return samples;
}

BellOutcome sound_bell() {
  static const std::vector<std::int16_t> tone = bell_tone();
  if (play_through_audio(tone)) return BellOutcome::Played;
  if (ring_server_bell()) return BellOutcome::ServerBell;
  return BellOutcome::Silent;
}

AudibleBell::AudibleBell(std::function<BellOutcome()> sound, std::function<void(BellOutcome)> finished)
    : shared_(std::make_shared<Shared>()) {
  shared_->sound = std::move(sound);
  shared_->finished = std::move(finished);
}

bool AudibleBell::ring() {
  bool idle = false;
  if (!shared_->sounding.compare_exchange_strong(idle, true)) return false;
  // The thread keeps the shared state alive, so the bell may go away while it sounds.
  std::thread([shared = shared_] {
    const BellOutcome outcome = shared->sound();
    shared->sounding.store(false);
    if (shared->finished) shared->finished(outcome);
  }).detach();
  return true;
}

}  // namespace kivo::terminal
