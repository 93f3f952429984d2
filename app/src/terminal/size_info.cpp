/*
 * Decides which half of a grid cell a horizontal pixel falls in, working in whole pixels for the
 * cell and in floats for the grid's right edge.
 */
#include "terminal/size_info.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kivo::terminal {

namespace {

// Truncates toward zero and saturates: negative values and NaN become 0.
std::uint64_t to_u64(float value) {
  if (!(value > 0)) return 0;
  // The bound is 2^64; casting a float that large to the integer type would be undefined.
  if (value >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

Side SizeInfo::cell_side(float x) const {
  const std::uint64_t x_px = to_u64(x);
  const std::uint64_t cell_px = to_u64(cell_width);
  const std::uint64_t pad_px = to_u64(padding_x);
  if (cell_px == 0) return Side::Left;
  const std::uint64_t cell_x = (x_px > pad_px ? x_px - pad_px : 0) % cell_px;
  const std::uint64_t half = to_u64(cell_width * 0.5f);
  // Width 105, padding 5 and cells of 10 leave 95 % 10 = 5 spare pixels, so the grid ends at 105 -
  // 5 - 5 = 95.
  const float additional_padding = std::fmod(width - 2 * padding_x, cell_width);
  const float end_of_grid = width - padding_x - additional_padding;
  return cell_x > half || static_cast<float>(x_px) >= end_of_grid ? Side::Right : Side::Left;
}

}  // namespace kivo::terminal
