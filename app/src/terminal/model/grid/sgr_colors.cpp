/*
 * Appends a cell colour to the caller's string as SGR parameters, with foreground and background
 * sharing one routine that a flag switches.
 */
#include "terminal/model/grid/sgr_colors.h"

#include <fmt/format.h>

#include "model/ansi/control_sequence_parameters.h"

namespace kivo::terminal::model::grid {

namespace {

using kivo_terminal::model::grid::Color;

void append_parameters(Color c, bool background, std::string& out) {
  // The base only introduces RGB and indexed colours: index 9 gives "38;5;9" as foreground and
  // "48;5;9" as background. Named colours use their own codes. No separator is added at either
  // end, so joining parameters is left to the caller.
  const int base = background ? 48 : 38;
  switch (c.tag) {
    case Color::Tag::Rgb: fmt::format_to(std::back_inserter(out), "{};2;{};{};{}", base, c.b0, c.b1, c.b2); return;
    case Color::Tag::Indexed: fmt::format_to(std::back_inserter(out), "{};5;{}", base, c.b0); return;
    case Color::Tag::Named: {
      const auto code = background ? kivo_terminal::model::ansi::sgr_background(c.as_named())
                                   : kivo_terminal::model::ansi::sgr_foreground(c.as_named());
      fmt::format_to(std::back_inserter(out), "{}", code ? *code : (background ? 49 : 39));
      return;
    }
  }
}

}  // namespace

void sgr_foreground_parameters(Color color, std::string& out) { append_parameters(color, false, out); }

void sgr_background_parameters(Color color, std::string& out) { append_parameters(color, true, out); }

}  // namespace kivo::terminal::model::grid
