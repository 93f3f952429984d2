/*
 * Captures microphone sound through SDL2 and passes it to a callback as float samples. The host
 * checks that a capture device exists, the device reports a configuration and opens streams, and a
 * stream owns the opened SDL device together with the callback it feeds. SDL counts subsystem
 * initialisations, so the device and each stream hold one of their own and give it back on
 * destruction; either may therefore go first.
 */
#include "voice/audio_capture.h"

#include <SDL.h>

#include <fmt/format.h>

namespace kivoui::voice {

namespace {

class SdlStream : public CaptureStream {
 public:
  SdlStream(SDL_AudioDeviceID device, std::unique_ptr<DataCallback> data)
      : device_(device), data_(std::move(data)) {}
  // The body runs before the members are destroyed, so the callback in data_ outlives the last
  // call SDL makes to it.
  ~SdlStream() override {
    SDL_CloseAudioDevice(device_);  // waits for a running callback, then releases it
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::expected<void, std::string> play() override {
    // SDL opens devices paused, so no packet arrives until this call. It reports no status, hence
    // the unconditional success.
    SDL_PauseAudioDevice(device_, 0);
    return {};
  }
  std::expected<void, std::string> pause() override {
    SDL_PauseAudioDevice(device_, 1);
    return {};
  }

 private:
  SDL_AudioDeviceID device_;
  std::unique_ptr<DataCallback> data_;
};

// SDL gives the length in bytes: 2048 bytes become 512 floats. The cast relies on the device
// having been opened as AUDIO_F32SYS.
void on_audio(void* user, Uint8* stream, int length) {
  auto* callback = static_cast<DataCallback*>(user);
  (*callback)(std::span<const float>(reinterpret_cast<const float*>(stream), static_cast<std::size_t>(length) / sizeof(float)));
}

class SdlDevice : public CaptureDevice {
 public:
  std::expected<InputConfig, std::string> default_input_config() override {
    SDL_AudioSpec spec{};
    char* name = nullptr;
    InputConfig config;
    // If SDL cannot describe the default device but still lists one, the InputConfig defaults
    // stand: 1 channel at 48000 Hz.
    if (SDL_GetDefaultAudioInfo(&name, &spec, 1) == 0) {
      SDL_free(name);
      config.channels = spec.channels ? spec.channels : 1;
      config.sample_rate = spec.freq > 0 ? static_cast<std::uint32_t>(spec.freq) : 48000;
    } else if (SDL_GetNumAudioDevices(1) <= 0) {
      return std::unexpected(fmt::format("no capture device: {}", SDL_GetError()));
    }
    return config;
  }

  std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                DataCallback data, ErrorCallback,
                                                                                std::chrono::seconds) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string(SDL_GetError()));
    // Kept on the heap so that the address given to SDL as userdata stays valid when ownership
    // moves into the SdlStream.
    auto callback = std::make_unique<DataCallback>(std::move(data));
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(config.sample_rate);
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(config.channels);
    want.samples = static_cast<Uint16>(config.buffer_frames);
    want.callback = on_audio;
    want.userdata = callback.get();
    // The final 0 allows no deviation from the requested format, so SDL converts where the
    // hardware differs and `have` needs no check.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device == 0) {
      // The message is copied first because later SDL calls may overwrite it.
      std::string error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return std::unexpected(std::move(error));
    }
    return std::make_unique<SdlStream>(device, std::move(callback));
  }

  ~SdlDevice() override { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

class SdlHost : public AudioHost {
 public:
  std::unique_ptr<CaptureDevice> default_input_device() override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    if (SDL_GetNumAudioDevices(1) == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
    // The initialisation made above passes to the SdlDevice, whose destructor ends it.
    return std::make_unique<SdlDevice>();
  }
};

}  // namespace

std::string InputConfig::debug() const {
  return buffer_sizes ? fmt::format("InputConfig {{ channels: {}, sample_rate: {}, buffer_size: Range {{ min: {}, max: {} }} }}",
                                    channels, sample_rate, buffer_sizes->first, buffer_sizes->second)
                      : fmt::format("InputConfig {{ channels: {}, sample_rate: {}, buffer_size: Unknown }}", channels,
                                    sample_rate);
}

std::string StreamConfig::debug() const {
  return fmt::format("StreamConfig {{ channels: {}, sample_rate: SampleRate({}), buffer_size: Fixed({}) }}", channels,
                     sample_rate, buffer_frames);
}

std::unique_ptr<AudioHost> sdl_audio_host() { return std::make_unique<SdlHost>(); }

}  // namespace kivoui::voice
