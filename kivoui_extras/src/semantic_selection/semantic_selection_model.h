// The semantic selection settings as the application's singleton model: created at launch from
// the user-preference store, changed through updates that store the new value and notify the
// model's observers (the views that select text).
#pragma once

#include "core/app_context.h"
#include "semantic_selection/semantic_selection.h"

namespace kivoui_extras::semantic_selection {

using kivo_core::semantic_selection::SemanticSelection;

// Reads both settings from the registered user-preference store.
void register_semantic_selection(kivoui::core::AppContext& app);

const SemanticSelection& get(const kivoui::core::AppContext& app);
void toggle_smart_select(kivoui::core::AppContext& app);
void reset_word_char_allowlist(kivoui::core::AppContext& app);

}  // namespace kivoui_extras::semantic_selection
