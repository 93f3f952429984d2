/*
 * Composites, fades and parses fills that hold one colour or two. Gradients of both directions are
 * first reduced to a common form, a direction flag with two ordered colours, so blending needs no
 * case for each pair of types. The colour arithmetic itself is left to `Color::blend`, and the
 * result is rebuilt in the direction of whichever gradient decides it.
 */
#include "ui/color/fill.h"

#include <nlohmann/json.hpp>

#include "ui/color/hex_color.h"

namespace kivo_core::ui::color {
namespace {

// Inherits the call operator of every lambda given, so `std::visit` picks the one matching the
// stored type.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;  // clang 16 lacks aggregate deduction

// Channels truncate, so 255 and 0 give 127. Alpha is fixed at 255, which drops a gradient's
// translucency.
Color mean(Color first, Color second) {
  auto half = [](std::uint8_t x, std::uint8_t y) {
    return to_channel((static_cast<float>(x) + static_cast<float>(y)) * 0.5f);
  };
  return {half(first.r, second.r), half(first.g, second.g), half(first.b, second.b), 255};
}

// Alpha 255 times 0.9 is about 229.5 and becomes 229; a factor above 1 saturates at 255 instead of
// wrapping.
Color scaled(Color color, float factor) {
  return color.with_alpha(to_channel(static_cast<float>(color.a) * factor));
}

// A gradient's two colours, in order, and a maker of the same direction.
struct Gradient {
  bool vertical;
  Color first;
  Color second;
  Fill make(Color a, Color b) const {
    return vertical ? Fill(VerticalGradient{a, b}) : Fill(HorizontalGradient{a, b});
  }
};

std::optional<Gradient> as_gradient(const Fill& fill) {
  if (auto* v = std::get_if<VerticalGradient>(&fill.value)) return Gradient{true, v->top, v->bottom};
  if (auto* h = std::get_if<HorizontalGradient>(&fill.value)) return Gradient{false, h->left, h->right};
  return std::nullopt;
}

}  // namespace

Color Fill::to_color() const {
  if (auto* solid = std::get_if<Solid>(&value)) return solid->color;
  // The solid case has returned, so the optional holds a gradient and can be dereferenced.
  auto gradient = *as_gradient(*this);
  return mean(gradient.first, gradient.second);
}

Fill Fill::scale_alpha(float factor) const {
  return std::visit(overloaded{
                        [&](Solid s) { return Fill(Solid{scaled(s.color, factor)}); },
                        [&](VerticalGradient g) {
                          return Fill(VerticalGradient{scaled(g.top, factor), scaled(g.bottom, factor)});
                        },
                        [&](HorizontalGradient g) {
                          return Fill(HorizontalGradient{scaled(g.left, factor), scaled(g.right, factor)});
                        },
                    },
                    value);
}

Fill Fill::blend(const Fill& base, const Fill& overlay) {
  auto base_gradient = as_gradient(base);
  auto overlay_gradient = as_gradient(overlay);
  if (!base_gradient && !overlay_gradient) {
    return Solid{Color::blend(base.to_color(), overlay.to_color())};
  }
  if (!base_gradient) {
    Color b = base.to_color();
    return overlay_gradient->make(Color::blend(b, overlay_gradient->first),
                                  Color::blend(b, overlay_gradient->second));
  }
  if (!overlay_gradient) {
    Color o = overlay.to_color();
    return base_gradient->make(Color::blend(base_gradient->first, o),
                               Color::blend(base_gradient->second, o));
  }
  if (base_gradient->vertical == overlay_gradient->vertical) {
    return base_gradient->make(Color::blend(base_gradient->first, overlay_gradient->first),
                               Color::blend(base_gradient->second, overlay_gradient->second));
  }
  // With different directions the ends do not correspond, so the overlay's direction wins and the
  // opaque mean as base makes the result opaque.
  Color m = base.to_color();
  return overlay_gradient->make(Color::blend(m, overlay_gradient->first),
                                Color::blend(m, overlay_gradient->second));
}

std::expected<Fill, std::string> Fill::from_json(const nlohmann::json& json) {
  const std::string mismatch = "data did not match any variant of untagged enum Fill";
  auto colour = [](const nlohmann::json& text) -> std::optional<Color> {
    if (!text.is_string()) return std::nullopt;
    auto parsed = parse_hex_color(text.get_ref<const std::string&>());
    return parsed ? std::optional(*parsed) : std::nullopt;
  };
  if (json.is_string()) {
    if (auto c = colour(json)) return Solid{*c};
    return std::unexpected(mismatch);
  }
  if (!json.is_object()) return std::unexpected(mismatch);
  // Checks for both keys first because `at` throws on a missing one. An unreadable colour gives an
  // empty result, so the next form can still be tried.
  auto pair = [&](const char* first, const char* second) -> std::optional<std::pair<Color, Color>> {
    if (!json.contains(first) || !json.contains(second)) return std::nullopt;
    auto a = colour(json.at(first));
    auto b = colour(json.at(second));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
  };
  // Top and bottom win when both pairs are valid; other keys in the object are ignored.
  if (auto tb = pair("top", "bottom")) return VerticalGradient{tb->first, tb->second};
  if (auto lr = pair("left", "right")) return HorizontalGradient{lr->first, lr->second};
  return std::unexpected(mismatch);
}

// An opaque overlay drops to alpha 229, which blending weighs as 0.90, so a tenth of an opaque
// base shows through. Unscaled, it would replace the base.
Fill overlay_90(const Fill& base, const Fill& overlay) {
  return Fill::blend(base, overlay.scale_alpha(0.9f));
}

}  // namespace kivo_core::ui::color
