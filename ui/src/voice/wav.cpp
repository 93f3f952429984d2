/*
 * Packs float samples into an in-memory WAV file and turns bytes into base64 text. The header is
 * written field by field through small little-endian helpers, then each sample is converted to 16
 * bits and appended.
 */
#include "voice/wav.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kivoui::voice {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
void tag(std::vector<std::uint8_t>& out, std::string_view t) {
  for (char c : t) out.push_back(static_cast<std::uint8_t>(c));
}

}  // namespace

std::int16_t to_pcm16(float s) {
  float x = s * 32768.0f;
  // NaN must be caught before the clamp, which would let it through to an integer cast that is
  // undefined for it.
  if (std::isnan(x)) return 0;
  // Full scale is lopsided: 1.0 scales to 32768 and is cut to 32767, while -1.0 fits exactly as
  // -32768.
  x = std::clamp(x, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(std::trunc(x));
}

std::vector<std::uint8_t> encode_wav(std::span<const float> samples) {
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + data_size);
  tag(out, "RIFF");
  // The RIFF size leaves out its own 8 leading bytes: one second has 32000 data bytes, so 32036 is
  // written here.
  put32(out, 36 + data_size);
  tag(out, "WAVE");
  tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, recording_rate);
  // Bytes per second, at 2 bytes per mono sample; the next two fields are bytes per frame and bits
  // per sample.
  put32(out, recording_rate * 2);
  put16(out, 2);
  put16(out, 16);
  tag(out, "data");
  put32(out, data_size);
  for (float s : samples) put16(out, static_cast<std::uint16_t>(to_pcm16(s)));
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += alphabet[(v >> (6 * k)) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    // Missing bytes count as zero bits and "=" fills the group: the single byte 0x4D becomes
    // "TQ==".
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace kivoui::voice
