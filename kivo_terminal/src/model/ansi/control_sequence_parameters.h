// Typed values of control-sequence parameters: SGR attributes (CSI ... m), set/reset modes
// (CSI ... h / l, with or without "?") and OSC 133 prompt marks, plus the SGR number of a named
// colour. Pure functions; safe from any thread.
//
// Parameters arrive grouped: a group is a parameter's first value followed by its colon
// sub-parameters ("38:5:196" is one group of three values, "38;5;196" three groups of one).
#pragma once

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

std::vector<std::optional<Attr>> parse_sgr_attributes(std::span<const ParamGroup> params);
// Allocation-free form for the dispatcher: `out` has room for params.size() entries; answers the
// number written.
std::size_t parse_sgr_attributes(std::span<const ParamGroup> params, std::span<std::optional<Attr>> out);

struct Mode {
  enum class Kind : std::uint8_t {
    CursorKeys, DECCOLM, Insert, Origin, LineWrap, BlinkingCursor, LineFeedNewLine, ShowCursor,
    ReportMouseClicks, ReportCellMouseMotion, ReportAllMouseMotion, ReportFocusInOut, Utf8Mouse,
    SgrMouse, AlternateScroll, UrgencyHints, SwapScreen, BracketedPaste, SyncOutput,
  };
  Kind kind = Kind::CursorKeys;
  bool save_cursor_and_clear_screen = false;  // SwapScreen only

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

}  // namespace kivo_terminal::model::ansi
