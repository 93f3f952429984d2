/*
 * Turns 8-bit colours into luminance terms, compares them as a ratio, and shifts a foreground
 * towards black or white when the ratio is too low. Fills enter through `adjust_for_contrast`,
 * which tests each foreground colour separately and passes only failures on to the search in
 * `ensure_minimum_contrast`. The ratio ignores alpha, so that search first composites a
 * translucent foreground and then works on opaque colours.
 */
#include "ui/color/contrast.h"

#include <algorithm>
#include <cmath>

namespace kivo_core::ui::color {
namespace {

float linear(std::uint8_t channel) {
  float v = static_cast<float>(channel) / 255.0f;
  return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// The added 0.05 keeps the term between 0.05 for black and 1.05 for white, so a ratio never
// divides by zero.
float luminance_term(Color c) {
  return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b) + 0.05f;
}

// Testing first lets a passing colour keep its alpha; `ensure_minimum_contrast` would return it
// composited and opaque.
Color adjust_one(Color c, Color background, bool relaxed) {
  if (contrast_ratio(c, background) > minimum_contrast(relaxed)) return c;
  return ensure_minimum_contrast(c, background, relaxed);
}

}  // namespace

float minimum_contrast(bool relaxed) { return relaxed ? 3.0f : 4.5f; }

float contrast_ratio(Color a, Color b) {
  float la = luminance_term(a);
  float lb = luminance_term(b);
  if (la == lb) return 1.0f;
  return std::max(la, lb) / std::min(la, lb);
}

Color pick_contrasting_color(Color base, Color first, Color second, bool relaxed) {
  Color chosen = contrast_ratio(first, base) > contrast_ratio(second, base) ? first : second;
  if (contrast_ratio(chosen, base) > minimum_contrast(relaxed)) return chosen;
  float base_term = luminance_term(base);
  float against_black = base_term / 0.05f;
  float against_white = 1.05f / base_term;
  return against_black > against_white ? Color::black() : Color::white();
}

Color ensure_minimum_contrast(Color fg, Color bg, bool relaxed) {
  const float minimum = minimum_contrast(relaxed);
  const Color background = bg.with_alpha(255);
  Color composited;
  if (fg.a == 255) {
    composited = fg;
  } else if (fg.a == 0) {
    composited = background;
  } else {
    composited = mix_channels(background, fg, overlay_weight(fg.a)).with_alpha(255);
  }
  if (contrast_ratio(composited, background) > minimum) return composited;

  const Color target = contrast_ratio(background, Color::white()) >
                               contrast_ratio(background, Color::black())
                           ? Color::white()
                           : Color::black();
  // Black or white reaches about 4.58 against any colour, so the search ends on a passing mix.
  int lo = 0;
  // Exclusive bound, so `mid` stays within 0 to 100. Halving works because the starting colour
  // fails: once a mix towards the target passes, stronger mixes pass too.
  int hi = 101;
  Color result = composited;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    // At 50 percent the alpha 127.5 is truncated to 127, which `overlay_weight` rounds back up to
    // 0.50.
    Color tint = target.with_alpha(to_channel(static_cast<float>(mid) / 100.0f * 255.0f));
    Color candidate = Color::blend(composited, tint);
    if (contrast_ratio(candidate, background) >= minimum) {
      result = candidate;
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return result;
}

Fill adjust_for_contrast(const Fill& foreground, const Fill& background, bool relaxed) {
  Color m = background.to_color();
  if (auto* s = std::get_if<Solid>(&foreground.value)) return Solid{adjust_one(s->color, m, relaxed)};
  if (auto* v = std::get_if<VerticalGradient>(&foreground.value)) {
    return VerticalGradient{adjust_one(v->top, m, relaxed), adjust_one(v->bottom, m, relaxed)};
  }
  auto& h = std::get<HorizontalGradient>(foreground.value);
  return HorizontalGradient{adjust_one(h.left, m, relaxed), adjust_one(h.right, m, relaxed)};
}

}  // namespace kivo_core::ui::color
