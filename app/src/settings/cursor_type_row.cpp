/*
 * Builds the data of the settings row for the cursor shape. In Vim mode the row carries an
 * explanation and no choices; otherwise it carries labels and a selected index. Both come from
 * cursor_display_types, so they line up.
 */
#include "settings/cursor_type_row.h"

#include <algorithm>

#include "fatal.h"

namespace kivo::settings::editor {

std::vector<std::string> cursor_display_texts(std::span<const CursorDisplayType> types) {
  std::vector<std::string> texts;
  texts.reserve(types.size());
  for (CursorDisplayType type : types) {
    texts.emplace_back(variant_names(type)[static_cast<std::size_t>(type)]);
  }
  return texts;
}

CursorTypeRow cursor_type_row(const AppEditorSettings& settings) {
  CursorTypeRow row{"Cursor type", std::nullopt, std::nullopt};
  if (settings.get<VimModeEnabled>()) {
    row.disabled_text = "Cursor type is disabled in Vim mode";
    return row;
  }
  const CursorDisplayType current = settings.get<CursorDisplayState>();
  const auto* found = std::find(std::begin(cursor_display_types), std::end(cursor_display_types), current);
  // Without this stop, a type missing from the list would yield an index one past the last label.
  if (found == std::end(cursor_display_types)) kivo::fatal("Cursor display type not found in Sequence!");
  row.choices = CursorTypeChoices{cursor_display_texts(cursor_display_types),
                                  static_cast<std::size_t>(found - std::begin(cursor_display_types)), 12.0f};
  return row;
}

}  // namespace kivo::settings::editor
