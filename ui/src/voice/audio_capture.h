// Microphone capture as voice input uses it: the default input device, its default
// configuration, and an input stream that calls back with interleaved 32-bit float packets on
// the capture library's thread. The implementation is SDL2's audio capture.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kivoui::voice {

struct InputConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 48000;
  // Supported buffer sizes in frames, when the device reports them.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> buffer_sizes;
  std::string debug() const;
};

struct StreamConfig {
  std::uint16_t channels = 1;
  std::uint32_t sample_rate = 48000;
  std::uint32_t buffer_frames = 512;
  std::string debug() const;
};

using DataCallback = std::function<void(std::span<const float> interleaved)>;
using ErrorCallback = std::function<void(const std::string& error)>;

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;  // dropping the stream ends the capture
  virtual std::expected<void, std::string> play() = 0;
  virtual std::expected<void, std::string> pause() = 0;
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual std::expected<InputConfig, std::string> default_input_config() = 0;
  virtual std::expected<std::unique_ptr<CaptureStream>, std::string> build_input_stream(
      const StreamConfig& config, DataCallback data, ErrorCallback error, std::chrono::seconds timeout) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  virtual std::unique_ptr<CaptureDevice> default_input_device() = 0;
};

// SDL2's default capture device (SDL_AUDIODRIVER picks the driver, "dummy" included).
std::unique_ptr<AudioHost> sdl_audio_host();

}  // namespace kivoui::voice
