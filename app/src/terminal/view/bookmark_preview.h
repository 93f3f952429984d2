// What a bookmark's marker and preview card show: the marker's colour, and the card's command and
// output texts, shortened to the command's first line and the output's last two lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "elements/element.h"
#include "fonts/types.h"
#include "terminal/model/block/block.h"
#include "ui/color/fill.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::view {

inline constexpr float kBookmarkMarkerWidth = 15.0f;
inline constexpr float kBookmarkMarkerHeight = 4.0f;
inline constexpr float kBookmarkPreviewWidth = 476.0f;
inline constexpr float kBookmarkPreviewMaxHeight = 150.0f;
// The preview sits this far above its hovered marker.
inline constexpr float kBookmarkPreviewGap = 20.0f;

// The accent reduced to one colour; an idle marker's red, green and blue at 48 %, rounded up.
kivo_core::ui::color::Color bookmark_marker_color(const kivo_core::ui::color::Fill& accent, bool hovered);

struct BookmarkPreviewText {
  std::optional<std::string> working_directory = {};
  std::string command = {};
  // "(N lines omitted)..." when the output was shortened.
  std::optional<std::string> omitted_notice = {};
  std::string output = {};
  bool operator==(const BookmarkPreviewText&) const = default;
};

// From the block's command text (secrets already redacted) and its whole output text. Split at
// every "\\n", a trailing newline counting an empty last piece: a command of two or more pieces
// shows its first followed by "..."; an output of four or more shows its last two, with the
// number of the others omitted.
BookmarkPreviewText bookmark_preview_text(std::optional<std::string> working_directory, std::string_view command,
                                          std::string_view output);
// The same read from the block under the model's lock, secrets masked: of a long output only the
// rows of its last two lines are read, the others are only counted.
BookmarkPreviewText bookmark_preview_of(const model::block::Block& block);
// The card: the texts in the terminal font in a framed box at most 150 px high.
kivoui::elements::ElementPtr render_bookmark_preview(const BookmarkPreviewText& text,
                                                     const kivo_core::ui::theme::KivoTheme& theme,
                                                     kivoui::fonts::FamilyId font_family, float font_size);

}  // namespace kivo::terminal::view
