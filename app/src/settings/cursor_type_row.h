// The appearance page's row for the command editor's cursor shape, built from the editor
// settings each time the page renders. In vim mode the cursor follows the vim mode, so the row
// offers no choice.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "settings/editor.h"

namespace kivo::settings::editor {

inline constexpr CursorDisplayType cursor_display_types[] = {CursorDisplayType::Bar, CursorDisplayType::Block,
                                                             CursorDisplayType::Underline};

// The display texts of the shapes, in the order given.
std::vector<std::string> cursor_display_texts(std::span<const CursorDisplayType> types);

struct CursorTypeChoices {
  std::vector<std::string> labels;
  std::size_t selected = 0;
  float text_size = 12.0f;
};

struct CursorTypeRow {
  std::string title;
  // Shown instead of the choices while vim mode is on.
  std::optional<std::string> disabled_text;
  std::optional<CursorTypeChoices> choices;
};

CursorTypeRow cursor_type_row(const AppEditorSettings& settings);

}  // namespace kivo::settings::editor
