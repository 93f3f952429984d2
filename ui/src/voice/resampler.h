// A windowed-sinc resampler over fixed-size input chunks (libsamplerate's sinc converter).
//
// libsamplerate fixes its own filter design; the parameters the caller asks for (sinc length,
// cutoff, window) are recorded and the medium-quality sinc converter, the closest match, is used.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kivoui::voice {

struct ResamplerParameters {
  double ratio = 1;  // output rate over input rate
  double max_relative_ratio = 2.0;
  std::size_t sinc_length = 512;
  float cutoff = 0.95f;
  std::size_t oversampling_factor = 1;
  std::size_t chunk_size = 512;
  std::size_t channels = 1;
};

class Resampler {
 public:
  static std::expected<std::unique_ptr<Resampler>, std::string> create(const ResamplerParameters& parameters);
  ~Resampler();
  // One input chunk of the single channel; the output samples it yields.
  std::expected<std::vector<float>, std::string> process(std::span<const float> chunk);
  const ResamplerParameters& parameters() const { return parameters_; }

 private:
  explicit Resampler(ResamplerParameters p) : parameters_(p) {}
  ResamplerParameters parameters_;
  void* state_ = nullptr;
};

}  // namespace kivoui::voice
