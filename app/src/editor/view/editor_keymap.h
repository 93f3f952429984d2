// The key bindings of every editor view: which keystroke becomes which editor action, in which
// keymap context, and which of them the user may rebind.
#pragma once

#include <cstddef>

#include "keymap/matcher.h"

namespace kivo::editor::view {

// Adds the fixed and the editable bindings in their precedence order; the plain keystroke
// doubles of the copy, undo and cursor commands only with `integration_channel`.
void register_editor_bindings(kivoui::keymap::Matcher& keymap, bool integration_channel);
// How many bindings `register_editor_bindings` adds.
std::size_t editor_binding_count(bool integration_channel);

}  // namespace kivo::editor::view
