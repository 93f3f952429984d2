/*
 * Decides whether a key acts in the editor, goes to the embedding view or is dropped. The checks
 * run in order of priority, and nothing here changes the model.
 */
#include "editor/view/vertical_navigation.h"

namespace kivo::editor {

KeyOutcome vertical_key_outcome(const EditorModel& model, const kivoui::core::AppContext& app, NavigationKey key,
                                VerticalNavigationMode mode, bool no_vertical_move) {
  // Comes before the policy, so an editor that isn't editable drops the key even under
  // AlwaysHandOff.
  if (model.interaction_mode() != InteractionMode::Editable) return KeyOutcome::Ignore;
  if (mode == VerticalNavigationMode::AlwaysHandOff) return KeyOutcome::HandOff;
  const bool downwards = key == NavigationKey::Down || key == NavigationKey::PageDown;
  if (mode == VerticalNavigationMode::HandOffAtEdge &&
      (downwards ? model.is_cursor_on_last_display_row(app) : model.is_cursor_on_first_display_row(app))) {
    return KeyOutcome::HandOff;
  }
  const bool page = key == NavigationKey::PageUp || key == NavigationKey::PageDown;
  // Tested after the edge check, so a blocked Up or Down is still handed off from an edge row.
  if (no_vertical_move && !page) return KeyOutcome::Ignore;
  return KeyOutcome::Act;
}

KeyOutcome escape_outcome(const EditorModel& model, const kivoui::core::AppContext& app) {
  if (model.interaction_mode() == InteractionMode::ReadOnly) return KeyOutcome::Ignore;
  return model.has_single_caret(app) ? KeyOutcome::HandOff : KeyOutcome::Act;
}

}  // namespace kivo::editor
