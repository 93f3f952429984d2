/*
 * Turns sRGB colours into CIE L*a*b*, measures how far apart two of them look, and uses that
 * distance to choose an accent. The choice converts the background and the candidate once, then
 * scores each palette entry by the sum of its two distances, held as whole ten-thousandths. The
 * helpers share no state, and logging happens on the empty-palette path alone.
 */
#include "themes/accent_color.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>

#include "log.h"

namespace kivo::themes::theme_creator {
namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  // Undoes the sRGB curve: channel 10 gives c = 0.0392, below the threshold, so it is divided by
  // 12.92 to about 0.00304; channel 11 already takes the power branch.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
  constexpr double delta = 6.0 / 29.0;
  // Near zero the cube root becomes infinitely steep, so a straight line replaces it; both
  // branches give 6/29 at the joint.
  return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

double hue(double b, double a) {
  if (a == 0 && b == 0) return 0;
  const double h = degrees(std::atan2(b, a));
  // atan2 answers between -180 and 180, so a negative angle is moved up a turn: -90 becomes 270.
  return h < 0 ? h + 360 : h;
}

// round(x * 10000), as a whole number; not a number counts as 0.
double scaled(double difference) { return std::round(difference * 10000.0); }

std::int64_t saturating(double sum) {
  // Casting NaN or an out-of-range double to an integer is undefined, so these cases must be
  // settled before the cast.
  if (std::isnan(sum)) return 0;
  if (sum >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
  if (sum <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(sum);
}

Color opaque(Color c) { return {c.r, c.g, c.b, 255}; }

}  // namespace

Lab to_lab(Color color) {
  const double r = linear(color.r), g = linear(color.g), b = linear(color.b);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = lab_f(x / 0.95047), fy = lab_f(y / 1.0), fz = lab_f(z / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double ciede2000(const Lab& p, const Lab& q) {
  const double pow25_7 = std::pow(25.0, 7);
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double c_mean7 = std::pow((c1 + c2) / 2, 7);
  // Stretches the a axis for near-greys: a mean chroma of 0 gives g = 0.5, while strong colours
  // give almost 0.
  const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + pow25_7)));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);

  const double dl = q.l - p.l;
  const double dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0) {
    dh = h2 - h1;
    // Takes the short way round the circle: from 350 to 10 the raw -340 becomes 20.
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const double d_big_h = 2 * std::sqrt(c1p * c2p) * std::sin(radians(dh / 2));

  const double l_mean = (p.l + q.l) / 2;
  const double c_mean = (c1p + c2p) / 2;
  double h_mean = h1 + h2;
  if (c1p * c2p != 0) {
    // Hues 350 and 10 lie 340 apart and add up to 360, so their mean is 0, not 180. If one colour
    // is grey its hue is 0, and the plain sum above is already the other's hue.
    if (std::abs(h1 - h2) <= 180) h_mean = (h1 + h2) / 2;
    else if (h1 + h2 < 360) h_mean = (h1 + h2 + 360) / 2;
    else h_mean = (h1 + h2 - 360) / 2;
  }
  const double t = 1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
                   0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
  const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
  const double c_mean_7 = std::pow(c_mean, 7);
  const double rc = 2 * std::sqrt(c_mean_7 / (c_mean_7 + pow25_7));
  const double l_off = (l_mean - 50) * (l_mean - 50);
  const double sl = 1 + 0.015 * l_off / std::sqrt(20 + l_off);
  const double sc = 1 + 0.045 * c_mean;
  const double sh = 1 + 0.015 * c_mean * t;
  // Couples chroma and hue around blue: d_theta peaks at 30 for a mean hue of 275 and fades
  // quickly away from it.
  const double rt = -std::sin(radians(2 * d_theta)) * rc;
  const double l_term = dl / sl, c_term = dc / sc, h_term = d_big_h / sh;
  return std::sqrt(l_term * l_term + c_term * c_term + h_term * h_term + rt * c_term * h_term);
}

Color pick_accent(Color background, Color foreground, Color candidate, std::span<const Color> palette) {
  if (candidate.r != foreground.r || candidate.g != foreground.g || candidate.b != foreground.b) return opaque(candidate);
  if (palette.empty()) {
    log::get("kivo::themes::theme_creator")->warn("At least one accent color should be provided.");
    return {255, 255, 255, 255};
  }
  // Here the candidate has the foreground's red, green and blue, so it stands in for the
  // foreground.
  const Lab from_background = to_lab(background), from_candidate = to_lab(candidate);
  std::optional<std::int64_t> best_score;
  Color best{};
  for (const Color& colour : palette) {
    const Lab lab = to_lab(colour);
    // Each distance is rounded before adding: 12.34567 and 20.00001 score 123457 + 200000 =
    // 323457.
    const std::int64_t score = saturating(scaled(ciede2000(from_background, lab)) + scaled(ciede2000(from_candidate, lab)));
    if (!best_score || score >= *best_score) {
      best_score = score;
      best = colour;
    }
  }
  return opaque(best);
}

}  // namespace kivo::themes::theme_creator
