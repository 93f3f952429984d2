// Whether Escape and the vertical keys act inside an editor or go to the view that embeds it
// (a menu, a list of fields, the command history). The embedding view picks the policy; the
// editor's cursor decides at the edges.
#pragma once

#include <cstdint>

#include "editor/view/model/editor_model.h"

namespace kivo::editor {

enum class VerticalNavigationMode : std::uint8_t {
  // Every vertical key goes to the embedding view.
  AlwaysHandOff,
  // A key goes to the embedding view only from the edge row (the last for Down, the first for Up).
  HandOffAtEdge,
  // The editor always moves.
  NeverHandOff,
};

enum class NavigationKey : std::uint8_t { Next, Previous, Up, Down, PageUp, PageDown };

enum class KeyOutcome : std::uint8_t {
  // Nothing happens.
  Ignore,
  // The embedding view gets the key: `Navigate` with it, or `Escape`.
  HandOff,
  // The editor acts: moves its cursors, or collapses its selections on Escape.
  Act,
};

// Up, Down, PageUp and PageDown. `no_vertical_move` stops Up and Down (not the page keys) that
// are not handed off.
KeyOutcome vertical_key_outcome(const EditorModel& model, const kivoui::core::AppContext& app, NavigationKey key,
                                VerticalNavigationMode mode, bool no_vertical_move);

// Escape once vim has declined it: with a single caret the embedding view decides what Escape
// means; otherwise the editor collapses its selections. A read-only editor ignores it.
KeyOutcome escape_outcome(const EditorModel& model, const kivoui::core::AppContext& app);

}  // namespace kivo::editor
