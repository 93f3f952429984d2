#include "model/ansi/control_sequence_parameters.h"

#include <array>

#include <fmt/format.h>

#include "log.h"

namespace kivo_terminal::model::ansi {

namespace {

using K = Attr::Kind;

std::optional<Attr> simple(K kind) { return Attr{kind, {}}; }

Color named_from(std::uint16_t base, std::uint16_t p) {
  return Color::named(static_cast<NamedColor>(base + p));
}

// Semicolon form: the groups after `i` hold the selector and the colour values.
std::optional<Color> extended_semicolon(std::span<const ParamGroup> params, std::size_t& i) {
  auto next = [&]() -> std::optional<std::uint16_t> {
    if (i + 1 >= params.size()) return std::nullopt;
    ++i;
    return params[i].empty() ? std::uint16_t{0} : params[i][0];
  };
  const auto selector = next();
  if (!selector) return std::nullopt;
  if (*selector == 5) {
    const auto index = next();
    if (!index || *index > 255) return std::nullopt;
    return Color::indexed(static_cast<std::uint8_t>(*index));
  }
  if (*selector == 2) {
    std::array<std::uint8_t, 3> rgb{};
    for (auto& v : rgb) {
      const auto value = next();
      if (!value || *value > 255) return std::nullopt;
      v = static_cast<std::uint8_t>(*value);
    }
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
  }
  return std::nullopt;
}

std::optional<Color> extended_colon(ParamGroup group) {
  const std::size_t first = group.size() >= 6 ? 3 : 2;  // a colour-space id comes third
  auto value = [&](std::size_t k) -> std::optional<std::uint16_t> {
    if (first + k >= group.size()) return std::nullopt;
    return group[first + k];
  };
  if (group[1] == 5) {
    const auto index = value(0);
    if (!index || *index > 255) return std::nullopt;
    return Color::indexed(static_cast<std::uint8_t>(*index));
  }
  if (group[1] == 2) {
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = value(k);
      if (!v || *v > 255) return std::nullopt;
      rgb[k] = static_cast<std::uint8_t>(*v);
    }
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
  }
  return std::nullopt;
}

std::optional<Attr> colour(K kind, std::optional<Color> c) {
  if (!c) return std::nullopt;
  return Attr{kind, *c};
}

}  // namespace

std::size_t parse_sgr_attributes(std::span<const ParamGroup> params,
                                 std::span<std::optional<Attr>> result) {
  struct Out {
    std::span<std::optional<Attr>> slots;
    std::size_t count = 0;
    void push_back(std::optional<Attr> a) { if (count < slots.size()) slots[count++] = a; }
  } out{result};
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ParamGroup group = params[i];
    const std::uint16_t p = group.empty() ? 0 : group[0];
    const std::size_t n = group.size();
    if (n >= 2) {
      if (p == 4) {
        out.push_back(n == 2 && group[1] == 0   ? simple(K::CancelUnderline)
                      : n == 2 && group[1] == 2 ? simple(K::DoubleUnderline)
                                                : simple(K::Underline));
      } else if (p == 38 || p == 48) {
        out.push_back(colour(p == 38 ? K::Foreground : K::Background, extended_colon(group)));
      } else {
        out.push_back(std::nullopt);
      }
      continue;
    }
    std::optional<Attr> attr;
    switch (p) {
      case 0: attr = simple(K::Reset); break;
      case 1: attr = simple(K::Bold); break;
      case 2: attr = simple(K::Dim); break;
      case 3: attr = simple(K::Italic); break;
      case 4: attr = simple(K::Underline); break;
      case 5: attr = simple(K::BlinkSlow); break;
      case 6: attr = simple(K::BlinkFast); break;
      case 7: attr = simple(K::Reverse); break;
      case 8: attr = simple(K::Hidden); break;
      case 9: attr = simple(K::Strike); break;
      case 21: attr = simple(K::CancelBold); break;
      case 22: attr = simple(K::CancelBoldDim); break;
      case 23: attr = simple(K::CancelItalic); break;
      case 24: attr = simple(K::CancelUnderline); break;
      case 25: attr = simple(K::CancelBlink); break;
      case 27: attr = simple(K::CancelReverse); break;
      case 28: attr = simple(K::CancelHidden); break;
      case 29: attr = simple(K::CancelStrike); break;
      case 38: attr = colour(K::Foreground, extended_semicolon(params, i)); break;
      case 39: attr = Attr{K::Foreground, grid::default_fg}; break;
      case 48: attr = colour(K::Background, extended_semicolon(params, i)); break;
      case 49: attr = Attr{K::Background, grid::default_bg}; break;
      default:
        if (p >= 30 && p <= 37) attr = Attr{K::Foreground, named_from(0, p - 30)};
        else if (p >= 40 && p <= 47) attr = Attr{K::Background, named_from(0, p - 40)};
        else if (p >= 90 && p <= 97) attr = Attr{K::Foreground, named_from(8, p - 90)};
        else if (p >= 100 && p <= 107) attr = Attr{K::Background, named_from(8, p - 100)};
    }
    out.push_back(attr);
  }
  return out.count;
}

std::vector<std::optional<Attr>> parse_sgr_attributes(std::span<const ParamGroup> params) {
  std::vector<std::optional<Attr>> out(params.size());
  out.resize(parse_sgr_attributes(params, out));
  return out;
}

std::optional<Mode> Mode::from_primitive(std::optional<char> intermediate, std::uint16_t number) {
  using MK = Mode::Kind;
  if (number == 0) return std::nullopt;
  if (!intermediate) {
    if (number == 4) return Mode{MK::Insert};
    if (number == 20) return Mode{MK::LineFeedNewLine};
    return std::nullopt;
  }
  if (*intermediate != '?') return std::nullopt;
  switch (number) {
    case 1: return Mode{MK::CursorKeys};
    case 3: return Mode{MK::DECCOLM};
    case 6: return Mode{MK::Origin};
    case 7: return Mode{MK::LineWrap};
    case 12: return Mode{MK::BlinkingCursor};
    case 25: return Mode{MK::ShowCursor};
    case 47: return Mode{MK::SwapScreen, false};
    case 1000: return Mode{MK::ReportMouseClicks};
    case 1002: return Mode{MK::ReportCellMouseMotion};
    case 1003: return Mode{MK::ReportAllMouseMotion};
    case 1004: return Mode{MK::ReportFocusInOut};
    case 1005: return Mode{MK::Utf8Mouse};
    case 1006: return Mode{MK::SgrMouse};
    case 1007: return Mode{MK::AlternateScroll};
    case 1042: return Mode{MK::UrgencyHints};
    case 1049: return Mode{MK::SwapScreen, true};
    case 2004: return Mode{MK::BracketedPaste};
    case 2026: return Mode{MK::SyncOutput};
    default:
      kivo::log::get("kivo_terminal::model::ansi::control_sequence_parameters")
          ->trace("[unimplemented] primitive mode: {}", number);
      return std::nullopt;
  }
}

std::string_view name(Mode::Kind kind) {
  static constexpr std::array<std::string_view, 19> names = {
      "CursorKeys", "DECCOLM", "Insert", "Origin", "LineWrap", "BlinkingCursor",
      "LineFeedNewLine", "ShowCursor", "ReportMouseClicks", "ReportCellMouseMotion",
      "ReportAllMouseMotion", "ReportFocusInOut", "Utf8Mouse", "SgrMouse", "AlternateScroll",
      "UrgencyHints", "SwapScreen", "BracketedPaste", "SyncOutput"};
  return names[static_cast<std::size_t>(kind)];
}

std::string to_string(const Mode& mode) {
  if (mode.kind == Mode::Kind::SwapScreen) {
    return fmt::format("SwapScreen {{ save_cursor_and_clear_screen: {} }}", mode.save_cursor_and_clear_screen);
  }
  return std::string(name(mode.kind));
}

std::expected<PromptMarker, PromptMarkerError> parse_prompt_marker(
    std::span<const std::string_view> params) {
  if (params.empty() || params[0].size() != 1) return std::unexpected(PromptMarkerError{});
  switch (params[0][0]) {
    case 'A': return PromptMarker::PromptStart;
    case 'B': return PromptMarker::PromptEnd;
    case 'P': break;
    default: return std::unexpected(PromptMarkerError{});
  }
  PromptMarker result = PromptMarker::PromptStart;
  for (std::size_t i = 1; i < params.size(); ++i) {
    const std::string_view arg = params[i];
    const auto eq = arg.find('=');
    if (eq == std::string_view::npos || eq + 1 >= arg.size()) return std::unexpected(PromptMarkerError{});
    const std::string_view key = arg.substr(0, eq), value = arg.substr(eq + 1);
    if (key == "k" && value.size() == 1) {
      if (value[0] == 'i') result = PromptMarker::PromptStart;
      else if (value[0] == 'r') result = PromptMarker::RPromptStart;
    }
  }
  return result;
}

namespace {
std::expected<std::uint8_t, std::string> sgr_number(NamedColor color, bool background) {
  const auto v = static_cast<std::uint8_t>(color);
  const std::uint8_t base = background ? 40 : 30;
  if (v <= 7) return static_cast<std::uint8_t>(base + v);
  if (v <= 15) return static_cast<std::uint8_t>(base + 60 + (v - 8));
  if (color >= NamedColor::DimBlack && color <= NamedColor::DimWhite) {
    return static_cast<std::uint8_t>(base + (v - static_cast<std::uint8_t>(NamedColor::DimBlack)));
  }
  if (background && color == NamedColor::Background) return std::uint8_t{49};
  if (!background && (color == NamedColor::Foreground || color == NamedColor::BrightForeground ||
                      color == NamedColor::DimForeground)) {
    return std::uint8_t{39};
  }
  if (background) return std::unexpected(fmt::format("{} is not a valid background", grid::name(color)));
  return std::unexpected(fmt::format("{} is not a valid foreground", grid::name(color)));
}
}  // namespace

std::expected<std::uint8_t, std::string> sgr_background(NamedColor color) { return sgr_number(color, true); }
std::expected<std::uint8_t, std::string> sgr_foreground(NamedColor color) { return sgr_number(color, false); }

}  // namespace kivo_terminal::model::ansi
