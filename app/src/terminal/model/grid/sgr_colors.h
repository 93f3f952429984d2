// Cell colours written back out as SGR parameters ("38;2;r;g;b", "38;5;n", "31"), without the
// escape, bracket or final "m": the styled text of a grid is built from these.
#pragma once

#include <string>

#include "model/grid/row.h"

namespace kivo::terminal::model::grid {

// A named colour without a foreground code (the cursor colour, the background) writes 39.
void sgr_foreground_parameters(kivo_terminal::model::grid::Color color, std::string& out);
// A named colour without a background code writes 49.
void sgr_background_parameters(kivo_terminal::model::grid::Color color, std::string& out);

}  // namespace kivo::terminal::model::grid
