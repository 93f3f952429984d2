/*
 * Converts the sample rate of one audio channel with a libsamplerate converter that lives as long
 * as the object. Creation validates the parameters and allocates the converter; each chunk then
 * continues from the state the previous one left, so chunks must come in order and calls must not
 * overlap.
 */
#include "voice/resampler.h"

#include <cmath>

#include <samplerate.h>

namespace kivoui::voice {

std::expected<std::unique_ptr<Resampler>, std::string> Resampler::create(const ResamplerParameters& p) {
  // The negated comparison also refuses NaN.
  if (!(p.ratio > 0) || !src_is_valid_ratio(p.ratio)) return std::unexpected("Invalid resample ratio " + std::to_string(p.ratio));
  if (p.chunk_size == 0 || p.channels != 1) return std::unexpected(std::string("Invalid chunk size or channel count"));
  auto r = std::unique_ptr<Resampler>(new Resampler(p));
  // The sinc length rounds up to a multiple of 8, as the caller's resampler contract says.
  r->parameters_.sinc_length = (p.sinc_length + 7) / 8 * 8;
  int error = 0;
  r->state_ = src_new(SRC_SINC_MEDIUM_QUALITY, static_cast<int>(p.channels), &error);
  if (!r->state_) return std::unexpected(std::string(src_strerror(error)));
  return r;
}

Resampler::~Resampler() {
  if (state_) src_delete(static_cast<SRC_STATE*>(state_));
}

std::expected<std::vector<float>, std::string> Resampler::process(std::span<const float> chunk) {
  // Output room for one pass: 512 samples at a ratio of 1/3 give 171 + 16 = 187.
  std::vector<float> out(static_cast<std::size_t>(std::ceil(chunk.size() * parameters_.ratio)) + 16);
  SRC_DATA data{};
  data.data_in = chunk.data();
  data.input_frames = static_cast<long>(chunk.size());
  data.data_out = out.data();
  data.output_frames = static_cast<long>(out.size());
  data.src_ratio = parameters_.ratio;
  // More input may follow, so the converter holds back the samples its filter still needs.
  data.end_of_input = 0;
  std::vector<float> produced;
  while (true) {
    if (int error = src_process(static_cast<SRC_STATE*>(state_), &data); error != 0)
      return std::unexpected(std::string(src_strerror(error)));
    produced.insert(produced.end(), out.begin(), out.begin() + data.output_frames_gen);
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    // The second condition ends the loop when a pass neither consumes nor yields anything, which
    // would otherwise repeat forever.
    if (data.input_frames <= 0 || (data.input_frames_used == 0 && data.output_frames_gen == 0)) break;
  }
  return produced;
}

}  // namespace kivoui::voice
