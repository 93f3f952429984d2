// Which frame of an animated image shows after some time, and for how much longer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace kivoui::scene {

struct FrameAt {
  std::size_t index = 0;
  std::uint32_t remaining_ms = 0;  // until the next frame is due
  friend bool operator==(const FrameAt&, const FrameAt&) = default;
};

// `frames` is a range of frames with a `delay_ms` each; the animation loops.
template <class Frames>
std::expected<FrameAt, std::string> frame_at(const Frames& frames, std::uint64_t elapsed_ms) {
  std::uint64_t total = 0;
  for (const auto& f : frames) total += f.delay_ms;
  if (total == 0) return std::unexpected("Animated image has duration 0, which is not supported");
  const std::uint64_t t = elapsed_ms % total;
  std::uint64_t start = 0;
  std::size_t index = 0;
  for (const auto& f : frames) {
    const std::uint64_t end = start + f.delay_ms;
    if (start <= t && t < end) return FrameAt{index, static_cast<std::uint32_t>(end - t)};
    start = end;
    ++index;
  }
  return std::unexpected("No frame found for elapsed " + std::to_string(t));
}

}  // namespace kivoui::scene
