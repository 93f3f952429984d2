// What a selection inside one grid covers, by selection type: cells, whole words, whole logical
// lines or a rectangle. Anchors and results are displayed points (see displayed_output.h); the
// block-list selection hands each grid its part and asks it here.
#pragma once

#include <cstdint>
#include <optional>

#include "model/indexing.h"
#include "terminal/size_info.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;

enum class SelectionType : std::uint8_t { Simple = 0, Semantic = 1, Lines = 2, Rect = 3 };

struct SelectionAnchor {
  Point point;
  Side side = Side::Left;
  friend bool operator==(const SelectionAnchor&, const SelectionAnchor&) = default;
};

// The link or file path under the pointer when a word selection began inside it.
struct LinkRange {
  Point start;
  Point end;
  bool end_inclusive = true;
  friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

enum class WordSearchAnchor : std::uint8_t { Start, End };

struct GridSelection {
  SelectionAnchor start;
  SelectionAnchor end;
  SelectionType type = SelectionType::Simple;
  // Word selections only: a link range to widen to (while smart selection is on), else the
  // anchor around which a smart-selection token is merged in.
  std::optional<LinkRange> link_range;
  std::optional<WordSearchAnchor> word_search_anchor;
};

struct SelectedRange {
  Point start;
  Point end;  // inclusive
  // The anchors came end first (or on one point, the end anchored on the left of its cell).
  bool reversed = false;
  friend bool operator==(const SelectedRange&, const SelectedRange&) = default;
};

}  // namespace kivo::terminal::model::grid
