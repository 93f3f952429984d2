// The bytes of a cursor or navigation key in the form the running program asked for: the
// application cursor-keys mode of the grid receiving input picks the introducer.
#pragma once

#include <string>
#include <string_view>

#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::blocks {

// ESC "O" with application cursor keys set, else ESC "[", then `final_bytes` ("A" up, "B"
// down, "H" home, "F" end, ...). The caller holds the model's lock and passes the alternate
// screen's grid while it is active, else the active block's receiving grid.
inline std::string cursor_key_sequence(const grid::GridHandler& grid, std::string_view final_bytes) {
  std::string out = (grid.mode() & grid::term_mode::APP_CURSOR) != 0 ? "\x1bO" : "\x1b[";
  out += final_bytes;
  return out;
}

}  // namespace kivo::terminal::model::blocks
