// The pixel geometry of a terminal's grid as the element that draws it lays it out.
#pragma once

namespace kivo::terminal {

enum class Side { Left, Right };

struct SizeInfo {
  float width = 0;       // drawable width, padding included
  float cell_width = 1;  // at least one pixel once laid out
  float padding_x = 0;   // on each side

  // Which half of the cell under horizontal position `x` the pointer is on, so a selection
  // boundary falls before or after that cell. Past the last whole column counts as Right.
  Side cell_side(float x) const;
};

}  // namespace kivo::terminal
