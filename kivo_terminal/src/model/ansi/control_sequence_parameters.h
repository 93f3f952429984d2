// Typed values of control-sequence parameters: SGR attributes (CSI ... m), set/reset modes
// (CSI ... h / l, with or without "?") and OSC 133 prompt marks, plus the SGR number of a named
// colour. Pure functions; safe from any thread.
//
// Parameters arrive grouped: a group is a parameter's first value followed by its colon
// sub-parameters ("38:5:196" is one group of three values, "38;5;196" three groups of one).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/grid/row.h"

namespace kivo_terminal::model::ansi {

using grid::Color;
using grid::NamedColor;

using ParamGroup = std::span<const std::uint16_t>;

struct Attr {
  enum class Kind : std::uint8_t {
    Reset, Bold, Dim, Italic, Underline, DoubleUnderline, BlinkSlow, BlinkFast, Reverse, Hidden,
    Strike, CancelBold, CancelBoldDim, CancelItalic, CancelUnderline, CancelBlink, CancelReverse,
    CancelHidden, CancelStrike, Foreground, Background,
  };
  Kind kind = Kind::Reset;
  Color color{};  // Foreground and Background only

  friend bool operator==(const Attr&, const Attr&) = default;
};

// The kind's name as the logs spell it, e.g. "CancelBlink".
std::string_view name(Attr::Kind kind);

std::vector<std::optional<Attr>> parse_sgr_attributes(std::span<const ParamGroup> params);
// Allocation-free form: `out` has room for params.size() entries; answers the number written.
std::size_t parse_sgr_attributes(std::span<const ParamGroup> params, std::span<std::optional<Attr>> out);

// The same mapping handed to `f` one optional Attr at a time, inline: the escape-sequence
// dispatcher calls it for every CSI m, the hottest sequence of coloured output. `groups` is any
// sequence of ParamGroup with size() and operator[].
template <class Groups, class F>
void for_each_sgr_attribute(const Groups& groups, F&& f);

struct Mode {
  enum class Kind : std::uint8_t {
    CursorKeys, DECCOLM, Insert, Origin, LineWrap, BlinkingCursor, LineFeedNewLine, ShowCursor,
    ReportMouseClicks, ReportCellMouseMotion, ReportAllMouseMotion, ReportFocusInOut, Utf8Mouse,
    SgrMouse, AlternateScroll, UrgencyHints, SwapScreen, BracketedPaste, SyncOutput,
  };
  Kind kind = Kind::CursorKeys;
  bool save_cursor_and_clear_screen = false;  // SwapScreen only
  bool clear_on_exit = false;  // SwapScreen only: 1047 leaves the alternate screen blank

  static std::optional<Mode> from_primitive(std::optional<char> intermediate, std::uint16_t number);
  friend bool operator==(const Mode&, const Mode&) = default;
};

std::string_view name(Mode::Kind kind);
std::string to_string(const Mode& mode);

enum class PromptMarker : std::uint8_t { PromptStart, RPromptStart, PromptEnd };

struct PromptMarkerError {};

// `params` are the OSC 133 arguments after "133".
std::expected<PromptMarker, PromptMarkerError> parse_prompt_marker(
    std::span<const std::string_view> params);

std::expected<std::uint8_t, std::string> sgr_background(NamedColor color);
std::expected<std::uint8_t, std::string> sgr_foreground(NamedColor color);

// ---------------------------------------------------------------------------------------------

namespace sgr_detail {

inline std::optional<Attr> simple(Attr::Kind kind) { return Attr{kind, {}}; }

constexpr Color named_from(std::uint16_t base, std::uint16_t p) {
  return Color::named(static_cast<NamedColor>(base + p));
}

inline std::optional<Attr> colour(Attr::Kind kind, std::optional<Color> c) {
  if (!c) return std::nullopt;
  return Attr{kind, *c};
}

// Semicolon form: the groups after `i` hold the selector and the colour values.
template <class Groups>
std::optional<Color> extended_semicolon(const Groups& groups, std::size_t& i) {
  auto next = [&]() -> std::optional<std::uint16_t> {
    if (i + 1 >= groups.size()) return std::nullopt;
    ++i;
    const ParamGroup g = groups[i];
    return g.empty() ? std::uint16_t{0} : g[0];
  };
  const auto selector = next();
  if (!selector) return std::nullopt;
  if (*selector == 5) {
    const auto index = next();
    if (!index || *index > 255) return std::nullopt;
    return Color::indexed(static_cast<std::uint8_t>(*index));
  }
  if (*selector == 2) {
    std::uint8_t rgb[3]{};
    for (auto& v : rgb) {
      const auto value = next();
      if (!value || *value > 255) return std::nullopt;
      v = static_cast<std::uint8_t>(*value);
    }
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
  }
  return std::nullopt;
}

std::optional<Color> extended_colon(ParamGroup group);

// What a single-value SGR parameter (0..107) means, looked up instead of switched on: the
// numbers of coloured output are random, and a jump table mispredicts on nearly every one.
// Eight bytes, so that an entry's address is a shift of its index.
struct alignas(8) SgrEntry {
  // UnusedColour: an extended colour the grid does not keep (58, the underline colour), whose
  // values must still be passed over rather than read as attributes of their own.
  enum class What : std::uint8_t { None, Plain, Extended, UnusedColour };
  What what = What::None;
  Attr attr{};  // Plain: the attribute; Extended: its kind (Foreground or Background)
};

constexpr std::array<SgrEntry, 108> build_sgr_table() {
  using K = Attr::Kind;
  using W = SgrEntry::What;
  std::array<SgrEntry, 108> t{};
  const auto plain = [&](std::size_t p, K kind, Color c = {}) { t[p] = {W::Plain, Attr{kind, c}}; };
  const K simple[] = {K::Reset, K::Bold, K::Dim, K::Italic, K::Underline, K::BlinkSlow, K::BlinkFast,
                      K::Reverse, K::Hidden, K::Strike};
  for (std::size_t p = 0; p < 10; ++p) plain(p, simple[p]);
  plain(21, K::CancelBold);
  plain(22, K::CancelBoldDim);
  plain(23, K::CancelItalic);
  plain(24, K::CancelUnderline);
  plain(25, K::CancelBlink);
  plain(27, K::CancelReverse);
  plain(28, K::CancelHidden);
  plain(29, K::CancelStrike);
  for (std::uint16_t i = 0; i < 8; ++i) {
    plain(30 + i, K::Foreground, named_from(0, i));
    plain(40 + i, K::Background, named_from(0, i));
    plain(90 + i, K::Foreground, named_from(8, i));
    plain(100 + i, K::Background, named_from(8, i));
  }
  plain(39, K::Foreground, grid::default_fg);
  plain(49, K::Background, grid::default_bg);
  t[38] = {W::Extended, Attr{K::Foreground, {}}};
  t[48] = {W::Extended, Attr{K::Background, {}}};
  t[58] = {W::UnusedColour, Attr{}};
  return t;
}

inline constexpr std::array<SgrEntry, 108> kSgrTable = build_sgr_table();

}  // namespace sgr_detail

template <class Groups, class F>
void for_each_sgr_attribute(const Groups& groups, F&& f) {
  using K = Attr::Kind;
  using W = sgr_detail::SgrEntry::What;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const ParamGroup group = groups[i];
    const std::uint16_t p = group.empty() ? 0 : group[0];
    const std::size_t n = group.size();
    if (n >= 2) {
      if (p == 4) {
        f(sgr_detail::simple(n == 2 && group[1] == 0   ? K::CancelUnderline
                             : n == 2 && group[1] == 2 ? K::DoubleUnderline
                                                       : K::Underline));
      } else if (p == 38 || p == 48) {
        f(sgr_detail::colour(p == 38 ? K::Foreground : K::Background,
                             sgr_detail::extended_colon(group)));
      } else {
        f(std::nullopt);
      }
      continue;
    }
    const sgr_detail::SgrEntry entry =
        p < sgr_detail::kSgrTable.size() ? sgr_detail::kSgrTable[p] : sgr_detail::SgrEntry{};
    if (entry.what == W::Extended) {
      f(sgr_detail::colour(entry.attr.kind, sgr_detail::extended_semicolon(groups, i)));
    } else {
      if (entry.what == W::UnusedColour) (void)sgr_detail::extended_semicolon(groups, i);
      f(entry.what == W::Plain ? std::optional<Attr>(entry.attr) : std::nullopt);
    }
  }
}

}  // namespace kivo_terminal::model::ansi
