// The voice recording as the command editor receives it: a 16 kHz mono 16-bit PCM WAV file in
// memory, as base64 text (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kivoui::voice {

inline constexpr std::uint32_t recording_rate = 16000;

// x = s * 32768, clamped to [-32768, 32767], truncated toward zero; NaN gives 0.
std::int16_t to_pcm16(float sample);
// The canonical 44-byte header followed by one little-endian sample per input sample.
std::vector<std::uint8_t> encode_wav(std::span<const float> samples);
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace kivoui::voice
