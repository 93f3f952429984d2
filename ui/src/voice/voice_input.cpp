/*
 * Holds the parts of voice recording that do not depend on the model context: choosing a buffer
 * size, mixing packets to mono, resampling a frame into the recording, and encoding the recording
 * as text. The last two lock the shared buffers they touch.
 */
#include "voice/voice_input.h"

#include <algorithm>

namespace kivoui::voice {

std::uint32_t chunk_size_for(const InputConfig& config) {
  constexpr std::uint32_t preferred = 512;
  if (!config.buffer_sizes) return preferred;
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires. A
  // range of 64 to 256 gives 256.
  return std::clamp(preferred, config.buffer_sizes->first, std::max(config.buffer_sizes->first, config.buffer_sizes->second));
}

Frame mix_to_mono(std::span<const float> packet, std::uint16_t channels) {
  Frame mono;
  if (channels == 0) return mono;
  mono.reserve(packet.size() / channels);
  for (std::size_t i = 0; i + channels <= packet.size(); i += channels) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += packet[i + c];
    mono.push_back(sum / static_cast<float>(channels));
  }
  return mono;
}

bool is_silent(std::span<const float> packet) {
  return std::all_of(packet.begin(), packet.end(), [](float s) { return s == 0.0f; });
}

void VoiceInput::resample_step(Resampler& resampler, std::mutex& resampler_lock, std::vector<float>& recording,
                               std::mutex& recording_lock, const Frame& frame) {
  std::string error;
  {
    // Both locks span the resampling and the append, so output is stored in the order the
    // converter produced it.
    std::lock_guard first(resampler_lock);
    std::lock_guard second(recording_lock);
    auto output = resampler.process(frame);
    if (output) recording.insert(recording.end(), output->begin(), output->end());
    else error = output.error();
  }
  if (!error.empty()) logger()->error("Failed to resample audio frame: {}", error);
}

std::expected<std::string, std::string> VoiceInput::convert(const std::vector<float>& recording, std::mutex& lock) {
  std::lock_guard guard(lock);
  const auto wav = encode_wav(recording);
  return base64_encode(wav);
}

}  // namespace kivoui::voice
