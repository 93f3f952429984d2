// The text-layout entry points that text elements call.
//
// The font backend implements this interface (`FontBackend::text_layout()`); layout runs on the
// calling thread and takes the backend's locks itself, so callers hold none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text_layout/line.h"

namespace kivoui::text_layout {

// The clip setting of a line cut at its start: past the maximum width it keeps the glyphs that
// fit at its end (a title whose end says most). Any other setting cuts a line at its end.
constexpr std::uint8_t clip_at_start = 1;

class TextLayout {
 public:
  virtual ~TextLayout() = default;
  // One line without wrapping; glyphs past `max_width` mark the line clipped with `clip_setting`.
  virtual Line layout_line(std::string_view text, const LineStyle& style, std::span<const StyleRun> runs,
                           float max_width, std::uint8_t clip_setting) = 0;
  // Paragraphs wrapped at `max_width`, the first line at `first_line_width` when given; lines
  // past `max_height` are dropped.
  virtual TextFrame layout_text(std::string_view text, const LineStyle& style, std::span<const StyleRun> runs,
                                float max_width, float max_height, std::uint8_t alignment,
                                std::optional<float> first_line_width) = 0;
};

struct StrippedText {
  std::string_view text;
  // Present only when a mark was removed: the runs shifted left by one character.
  std::optional<std::vector<StyleRun>> shifted_runs;
};

// Drops a leading U+FEFF; the runs are copied only when one was dropped.
StrippedText strip_leading_bom(std::string_view text, std::span<const StyleRun> runs);

}  // namespace kivoui::text_layout
