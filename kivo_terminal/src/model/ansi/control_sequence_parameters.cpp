/*
 * Maps control-sequence parameters to typed values, and named colours back to SGR numbers. SGR
 * groups go through for_each_sgr_attribute, which hands each result to a callback and comes back
 * to extended_colon for colours written with colons. Modes, prompt marks and colour numbers are
 * separate lookups that share no mutable state. Unrecognised input comes back as an empty optional
 * or an error.
 */
#include "model/ansi/control_sequence_parameters.h"

#include <array>

#include <fmt/format.h>

#include "log.h"

namespace kivo_terminal::model::ansi {

// The enum value is the index into the table, so the names must keep the declaration order of
// Attr::Kind; the index is not range-checked.
std::string_view name(Attr::Kind kind) {
  static constexpr std::string_view names[] = {
      "Reset", "Bold", "Dim", "Italic", "Underline", "DoubleUnderline", "BlinkSlow", "BlinkFast", "Reverse",
      "Hidden", "Strike", "CancelBold", "CancelBoldDim", "CancelItalic", "CancelUnderline", "CancelBlink",
      "CancelReverse", "CancelHidden", "CancelStrike", "Foreground", "Background"};
  return names[static_cast<std::size_t>(kind)];
}

// The group needs at least two values, because the selector group[1] is read unchecked;
// for_each_sgr_attribute calls this only for such groups.
std::optional<Color> sgr_detail::extended_colon(ParamGroup group) {
  // 38:2:10:20:30 has five values, so red is at index 2; 38:2:0:10:20:30 has six, so red is at
  // index 3.
  const std::size_t first = group.size() >= 6 ? 3 : 2;  // a colour-space id comes third
  auto value = [&](std::size_t k) -> std::optional<std::uint16_t> {
    if (first + k >= group.size()) return std::nullopt;
    return group[first + k];
  };
  if (group[1] == 5) {
    const auto index = value(0);
    // Checked before the cast, which would otherwise wrap 256 to index 0.
    if (!index || *index > 255) return std::nullopt;
    return Color::indexed(static_cast<std::uint8_t>(*index));
  }
  if (group[1] == 2) {
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = value(k);
      // One missing or oversized component rejects the whole colour: 38:2:10:20 yields nothing.
      if (!v || *v > 255) return std::nullopt;
      rgb[k] = static_cast<std::uint8_t>(*v);
    }
    return Color::rgb(rgb[0], rgb[1], rgb[2]);
  }
  return std::nullopt;
}

std::size_t parse_sgr_attributes(std::span<const ParamGroup> params,
                                 std::span<std::optional<Attr>> result) {
  std::size_t count = 0;
  for_each_sgr_attribute(params, [&](std::optional<Attr> a) {
    // Attributes beyond the span's room are dropped, so the count never exceeds result.size().
    if (count < result.size()) result[count++] = a;
  });
  return count;
}

std::vector<std::optional<Attr>> parse_sgr_attributes(std::span<const ParamGroup> params) {
  // Each group produces at most one entry, so this size is enough. 38;5;196 is three groups but
  // one attribute, hence the shrink afterwards.
  std::vector<std::optional<Attr>> out(params.size());
  out.resize(parse_sgr_attributes(params, out));
  return out;
}

std::optional<Mode> Mode::from_primitive(std::optional<char> intermediate, std::uint16_t number) {
  using MK = Mode::Kind;
  // Returning here also keeps a zero out of the trace log below.
  if (number == 0) return std::nullopt;
  // The intermediate selects the number space: a plain 4 is Insert, while 4 after '?' is unknown.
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
    // 47, 1047 and 1049 share one kind and differ only in the flags: 47 sets neither, 1047 sets
    // clear_on_exit, 1049 sets save_cursor_and_clear_screen.
    case 47: return Mode{MK::SwapScreen, false};
    case 1000: return Mode{MK::ReportMouseClicks};
    case 1002: return Mode{MK::ReportCellMouseMotion};
    case 1003: return Mode{MK::ReportAllMouseMotion};
    case 1004: return Mode{MK::ReportFocusInOut};
    case 1005: return Mode{MK::Utf8Mouse};
    case 1006: return Mode{MK::SgrMouse};
    case 1007: return Mode{MK::AlternateScroll};
    case 1042: return Mode{MK::UrgencyHints};
    case 1047: return Mode{MK::SwapScreen, false, true};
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
  // Indexed by enum value, so the order must follow Mode::Kind. The fixed extent rejects surplus
  // names, but a missing one would leave an empty view at the end.
  static constexpr std::array<std::string_view, 19> names = {
      "CursorKeys", "DECCOLM", "Insert", "Origin", "LineWrap", "BlinkingCursor",
      "LineFeedNewLine", "ShowCursor", "ReportMouseClicks", "ReportCellMouseMotion",
      "ReportAllMouseMotion", "ReportFocusInOut", "Utf8Mouse", "SgrMouse", "AlternateScroll",
      "UrgencyHints", "SwapScreen", "BracketedPaste", "SyncOutput"};
  return names[static_cast<std::size_t>(kind)];
}

std::string to_string(const Mode& mode) {
  if (mode.kind == Mode::Kind::SwapScreen) {
    // Tested first, so this flag alone is shown if both are set; from_primitive never sets both.
    if (mode.clear_on_exit) return "SwapScreen { clear_on_exit: true }";
    return fmt::format("SwapScreen {{ save_cursor_and_clear_screen: {} }}", mode.save_cursor_and_clear_screen);
  }
  return std::string(name(mode.kind));
}

std::expected<PromptMarker, PromptMarkerError> parse_prompt_marker(
    std::span<const std::string_view> params) {
  if (params.empty() || params[0].size() != 1) return std::unexpected(PromptMarkerError{});
  switch (params[0][0]) {
    // A and B ignore any further arguments; only P goes on to read them.
    case 'A': return PromptMarker::PromptStart;
    case 'B': return PromptMarker::PromptEnd;
    case 'P': break;
    default: return std::unexpected(PromptMarkerError{});
  }
  // P without a recognised k value counts as the ordinary prompt start.
  PromptMarker result = PromptMarker::PromptStart;
  for (std::size_t i = 1; i < params.size(); ++i) {
    const std::string_view arg = params[i];
    const auto eq = arg.find('=');
    // A malformed argument fails the whole mark, even after a valid k: both "k" and "k=" are
    // errors.
    if (eq == std::string_view::npos || eq + 1 >= arg.size()) return std::unexpected(PromptMarkerError{});
    const std::string_view key = arg.substr(0, eq), value = arg.substr(eq + 1);
    // Other keys and values are skipped, and the last recognised k wins.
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
  // Inverse of the 90 and 100 ranges in build_sgr_table: value 9 gives 91 as foreground and 101 as
  // background.
  if (v <= 15) return static_cast<std::uint8_t>(base + 60 + (v - 8));
  // Dim colours share the numbers of the normal ones, so DimBlack gives 30 or 40 and the dimness
  // is not carried.
  if (color >= NamedColor::DimBlack && color <= NamedColor::DimWhite) {
    return static_cast<std::uint8_t>(base + (v - static_cast<std::uint8_t>(NamedColor::DimBlack)));
  }
  // The default colours are valid only on their own side; Foreground asked for as a background
  // falls through to the error.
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
