/*
 * Works out the text and background colour of one terminal cell. cell_colors is the entry point:
 * it asks cell_foreground and cell_background for colours that already account for links, matches
 * and secrets, swaps them for reversed cells, and finally may pass the text through ContrastCache.
 * The palette must reach at least index 268, because the dim variants are looked up there.
 */
#include "terminal/grid_renderer/cell_colors.h"

#include "ui/color/contrast.h"

namespace kivo::terminal::grid_renderer {

namespace {

using kivo_terminal::model::grid::Color;
using kivo_terminal::model::grid::NamedColor;
namespace flags = kivo_terminal::model::grid::flags;

constexpr std::size_t foreground_index = 256;
constexpr std::size_t background_index = 257;
constexpr std::size_t dim_black_index = 259;
constexpr std::size_t dim_foreground_index = 268;
constexpr float minimum_ratio = 4.5f;

// Named colours from Foreground on sit at 256 and after, in their own order.
std::size_t named_index(NamedColor color) {
  const auto n = static_cast<std::size_t>(color);
  // Closes the gap between the 16 basic colours and the special entries: value 16 lands on 256,
  // value 17 on 257.
  return n < 16 ? n : n + 240;
}

// What dim (without bold) turns a named colour into: bright colours lose their brightness,
// normal ones become their dim variant.
std::size_t dim_named_index(NamedColor color) {
  const auto n = static_cast<std::size_t>(color);
  // Dimming 1 gives 260, the dim variant, while dimming 9 gives plain 1.
  if (n < 8) return dim_black_index + n;
  if (n < 16) return n - 8;
  switch (color) {
    case NamedColor::Foreground: return dim_foreground_index;
    case NamedColor::BrightForeground: return foreground_index;
    default: return named_index(color);
  }
}

bool is_default_background(const Cell& cell) {
  const Color bg = cell.bg();
  return bg.tag == Color::Tag::Named && bg.as_named() == NamedColor::Background;
}

// Leaves marked_text out; background_is_opaque tests that separately.
bool no_highlight(const Highlight& h) {
  return !h.in_link && !h.in_filter_match && h.find == Highlight::Find::None && h.secret == Highlight::Secret::None;
}

bool background_is_opaque(const Highlight& h, const Cell& cell) {
  if (cell.flags & flags::REVERSE) return true;
  // True when the cell has a background other than the default one.
  const bool shows_default = !is_default_background(cell);
  if (no_highlight(h)) return h.marked_text || shows_default;
  const bool keeps_own = h.in_link || (h.find == Highlight::Find::None && h.in_filter_match) ||
                         (h.find == Highlight::Find::None && h.secret != Highlight::Secret::None);
  if (keeps_own || h.secret == Highlight::Secret::Hovered) return shows_default;
  // Reached just for a find match outside links and hovered secrets, the same cases in which
  // cell_background picks a match colour.
  return true;
}

}  // namespace

Rgba cell_foreground(const Highlight& h, const Cell& cell, PaletteView palette) {
  // The order sets the priority: filter match, then link or hovered secret, then find match. A
  // secret or marked text keeps a find match from changing the text colour.
  if (h.in_filter_match) return filter_match_text;
  if (h.in_link || h.secret == Highlight::Secret::Hovered) return link_color;
  if (h.secret == Highlight::Secret::None && h.find != Highlight::Find::None && !h.marked_text) return find_match_text;

  const bool dim = cell.flags & flags::DIM;
  const bool bold = cell.flags & flags::BOLD;
  const Color fg = cell.fg();
  switch (fg.tag) {
    case Color::Tag::Rgb: {
      // Direct colours are darkened even when bold, unlike palette colours: 255 becomes 168. The
      // fourth byte is kept.
      if (!dim) return {fg.b0, fg.b1, fg.b2, fg.b3};
      const auto scale = [](std::uint8_t v) { return static_cast<std::uint8_t>(static_cast<float>(v) * 0.66f); };
      return {scale(fg.b0), scale(fg.b1), scale(fg.b2), fg.b3};
    }
    case Color::Tag::Indexed: {
      std::size_t i = fg.b0;
      // Dim index 9 becomes 1, 1 becomes 260, and 16 upwards stays unchanged. Bold cancels the
      // dimming.
      if (dim && !bold) i = i >= 8 && i < 16 ? i - 8 : i < 8 ? dim_black_index + i : i;
      return palette[i];
    }
    case Color::Tag::Named: {
      const NamedColor n = fg.as_named();
      if (dim && !bold) return palette[dim_named_index(n)];
      // The default foreground is the one named colour that stays dim when bold.
      if (dim && n == NamedColor::Foreground) return palette[dim_foreground_index];
      return palette[named_index(n)];
    }
  }
  return palette[foreground_index];
}

Rgba cell_background(const Highlight& h, const Cell& cell, PaletteView palette) {
  Rgba color;
  const bool highlightable = h.secret != Highlight::Secret::Hovered && !h.in_link;
  if (highlightable && h.find == Highlight::Find::Match) {
    color = find_match_background;
  } else if (highlightable && h.find == Highlight::Find::Focused) {
    color = focused_match_background;
  } else {
    const Color bg = cell.bg();
    switch (bg.tag) {
      case Color::Tag::Named: color = palette[named_index(bg.as_named())]; break;
      case Color::Tag::Indexed: color = palette[bg.b0]; break;
      case Color::Tag::Rgb: color = {bg.b0, bg.b1, bg.b2, 0}; break;
    }
  }
  // Replaces whatever alpha the branches above left, including the 0 of direct colours. A
  // transparent result still carries its colour, which reversed cells and the contrast check rely
  // on.
  return color.with_alpha(background_is_opaque(h, cell) ? 0xFF : 0x00);
}

Rgba ContrastCache::adjusted(Rgba text, Rgba background) {
  const std::uint64_t key = std::uint64_t{text.to_u32()} << 32 | background.to_u32();
  // Neighbouring cells often share a colour pair, so the last result is tried before the map
  // lookup.
  if (last_ && last_->first == key) return last_->second;
  // The entry starts as the unchanged text colour, so pairs above the 4.5 ratio are cached too and
  // measured once.
  auto [at, inserted] = adjusted_.try_emplace(key, text);
  if (inserted && kivo_core::ui::color::contrast_ratio(text, background) <= minimum_ratio) {
    at->second = kivo_core::ui::color::ensure_minimum_contrast(text, background, false);
  }
  last_.emplace(key, at->second);
  return at->second;
}

CellColors cell_colors(const Cell& cell, PaletteView palette, const Highlight& highlight, std::uint8_t text_alpha,
                       MinimumContrast contrast, ContrastCache& cache, std::optional<Rgba> cursor) {
  const Rgba fg = cell_foreground(highlight, cell, palette);
  const Rgba bg = cell_background(highlight, cell, palette);
  const bool inverse = cell.flags & flags::REVERSE;
  CellColors colors{inverse ? bg : fg, inverse ? fg : bg};
  colors.text.a = text_alpha;

  // The named-colour test looks at the cell's own foreground, even when reversed or highlighted.
  // Under a cursor the text is checked against the cursor's colour instead of the background.
  const bool adjust = contrast == MinimumContrast::Always ||
                      (contrast == MinimumContrast::OnlyNamedColors &&
                       (cell.fg().tag == Color::Tag::Named || cursor.has_value()));
  if (adjust) colors.text = cache.adjusted(colors.text, cursor.value_or(colors.background));
  return colors;
}

}  // namespace kivo::terminal::grid_renderer
