// The microphone recorder behind voice input in the command editor.
//
// While listening, the default input device is captured, each packet mixed to mono on the
// capture thread and sent to the UI thread, resampled to 16 kHz on the background executor and
// appended to the recording. On stop a background task turns the recording into base64 WAV
// text, which arrives as `RecordingReady`. A singleton model: start, stop, abort and the frame
// handling run on the UI thread inside updates of the model; `Cx` is its model context
// (`emit`, `spawn(work, done)`, `spawn_stream(receiver, item, done)`). Lock order: the resampler's
// mutex before the recording's. Log target `kivoui::voice`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "log.h"
#include "sync/channel.h"
#include "voice/audio_capture.h"
#include "voice/resampler.h"
#include "voice/wav.h"

namespace kivoui::voice {

struct VoiceInputTrigger {
  enum class Kind : std::uint8_t { Key, Button };
  enum class KeyState : std::uint8_t { Pressed, Released };
  Kind kind = Kind::Button;
  KeyState state = KeyState::Pressed;
  bool operator==(const VoiceInputTrigger&) const = default;
};

struct VoiceInputEvent {
  struct StartedListening {};
  struct RecordingReady {
    std::string text;
  };
  struct Aborted {};
  std::variant<StartedListening, RecordingReady, Aborted> value;
  std::optional<std::string> recording_text() const {
    if (const auto* ready = std::get_if<RecordingReady>(&value)) return ready->text;
    return std::nullopt;
  }
};

enum class MicrophoneAccess : std::uint8_t { NotDetermined, Restricted, Denied, Authorized };

using Frame = std::vector<float>;

// 512 frames clamped into the device's buffer range, or 512 when it reports none.
std::uint32_t chunk_size_for(const InputConfig& config);
// Whole frames of `channels` samples, each averaged; a trailing partial frame is ignored.
Frame mix_to_mono(std::span<const float> packet, std::uint16_t channels);
// "Sending audio frame ... is_empty": every sample exactly 0.0 (NaN counts as non-zero).
bool is_silent(std::span<const float> packet);

class VoiceInput {
 public:
  struct Listening {
    std::unique_ptr<CaptureStream> stream;
    std::shared_ptr<std::mutex> resampler_lock;
    std::shared_ptr<Resampler> resampler;
    std::shared_ptr<std::mutex> recording_lock;
    std::shared_ptr<std::vector<float>> recording;
    std::uint32_t chunk_size = 512;
    VoiceInputTrigger trigger;
  };

  explicit VoiceInput(std::unique_ptr<AudioHost> host, std::function<MicrophoneAccess()> access = {})
      : host_(std::move(host)), access_(std::move(access)) {}

  bool is_listening() const { return listening_.has_value(); }
  std::optional<VoiceInputTrigger> trigger() const {
    return listening_ ? std::optional(listening_->trigger) : std::nullopt;
  }
  bool marked_unavailable = false;

  template <class Cx>
  std::expected<void, std::string> start(Cx& cx, VoiceInputTrigger trigger);
  template <class Cx>
  std::expected<void, std::string> stop(Cx& cx);
  template <class Cx>
  void abort(Cx& cx);
  template <class Cx>
  void handle_audio_frame(Frame frame, Cx& cx);

  // The background steps, exposed for the tests that drive them with recorded buffers.
  static void resample_step(Resampler& resampler, std::mutex& resampler_lock, std::vector<float>& recording,
                            std::mutex& recording_lock, const Frame& frame);
  static std::expected<std::string, std::string> convert(const std::vector<float>& recording, std::mutex& lock);

 private:
  static auto logger() { return kivo::log::get("kivoui::voice"); }

  std::unique_ptr<AudioHost> host_;
  std::function<MicrophoneAccess()> access_;
  std::optional<Listening> listening_;
};

template <class Cx>
std::expected<void, std::string> VoiceInput::start(Cx& cx, VoiceInputTrigger trigger) {
  if (listening_) {
    logger()->debug("Already listening, not starting again");
    return {};
  }
  logger()->debug("Enabling voice input");
  auto [sender, receiver] = kivo::sync::unbounded<Frame>();
  cx.spawn_stream(std::move(receiver), [](VoiceInput& self, Frame frame, Cx& inner) {
                    self.handle_audio_frame(std::move(frame), inner);
                  },
                  [](VoiceInput&, Cx&) { logger()->debug("Stream done"); });

  auto device = host_ ? host_->default_input_device() : nullptr;
  if (!device) return std::unexpected(std::string("No default input device found"));
  auto config = device->default_input_config();
  if (!config) {
    const std::string text = "Failed to get default input config: " + config.error();
    logger()->error("{}", text);
    return std::unexpected(text);
  }
  const MicrophoneAccess access = access_ ? access_() : MicrophoneAccess::NotDetermined;
  if (access == MicrophoneAccess::Restricted || access == MicrophoneAccess::Denied)
    return std::unexpected(std::string("Microphone access restricted or denied"));

  const std::uint32_t chunk = chunk_size_for(*config);
  const StreamConfig stream_config{config->channels, config->sample_rate, chunk};
  logger()->debug("Stream config: {}", stream_config.debug());
  auto resampler = Resampler::create(ResamplerParameters{16000.0 / static_cast<double>(config->sample_rate), 2.0,
                                                         chunk, 0.95f, 1, chunk, 1});
  if (!resampler) return std::unexpected(resampler.error());

  const std::uint16_t channels = config->channels;
  auto stream = device->build_input_stream(
      stream_config,
      [sender = std::move(sender), channels](std::span<const float> packet) {
        if (logger()->should_log(spdlog::level::debug))
          logger()->debug("Sending audio frame to resampling thread. is_empty: {}", is_silent(packet));
        (void)sender.try_send(mix_to_mono(packet, channels));
      },
      [](const std::string& error) { logger()->error("Error in voice input stream: {}", error); },
      std::chrono::seconds(360));
  if (!stream) return std::unexpected(stream.error());
  if (auto played = (*stream)->play(); !played) return std::unexpected(played.error());
  logger()->debug("Starting voice input stream with chunk size {}", chunk);
  cx.emit(VoiceInputEvent{VoiceInputEvent::StartedListening{}});
  listening_ = Listening{std::move(*stream), std::make_shared<std::mutex>(), std::shared_ptr<Resampler>(std::move(*resampler)),
                         std::make_shared<std::mutex>(), std::make_shared<std::vector<float>>(), chunk, trigger};
  return {};
}

template <class Cx>
void VoiceInput::handle_audio_frame(Frame frame, Cx& cx) {
  if (!listening_) return;
  if (frame.size() < listening_->chunk_size) frame.resize(listening_->chunk_size, 0.0f);
  cx.spawn(
      [resampler = listening_->resampler, rlock = listening_->resampler_lock, recording = listening_->recording,
       reclock = listening_->recording_lock, frame = std::move(frame)] {
        resample_step(*resampler, *rlock, *recording, *reclock, frame);
        return 0;
      },
      [](VoiceInput&, int, Cx&) {});
}

template <class Cx>
std::expected<void, std::string> VoiceInput::stop(Cx& cx) {
  if (!listening_) {
    logger()->debug("Not currently listening for voice input");
    return {};
  }
  if (auto paused = listening_->stream->pause(); !paused) return std::unexpected(paused.error());
  logger()->debug("Disabling voice input and converting to WAV");
  cx.spawn([recording = listening_->recording, lock = listening_->recording_lock] { return convert(*recording, *lock); },
           [](VoiceInput&, std::expected<std::string, std::string> result, Cx& inner) {
             if (result) inner.emit(VoiceInputEvent{VoiceInputEvent::RecordingReady{std::move(*result)}});
             else logger()->error("Failed to convert to WAV: {}", result.error());
           });
  listening_.reset();
  return {};
}

template <class Cx>
void VoiceInput::abort(Cx& cx) {
  logger()->debug("Aborting voice input");
  cx.emit(VoiceInputEvent{VoiceInputEvent::Aborted{}});
  listening_.reset();
}

}  // namespace kivoui::voice
