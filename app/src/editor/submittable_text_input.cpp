/*
 * Keeps one error flag for a text field: each edit recomputes it, while submit only raises it,
 * when the validator rejects a non-empty text.
 */
#include "editor/submittable_text_input.h"

namespace kivo::editor {

void SubmittableTextInput::edited(std::string_view text) {
  invalid_ = validate_while_typing_ && validator_ && !validator_(text);
}

std::optional<SubmittableTextInput::Submitted> SubmittableTextInput::submit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (validator_ && !validator_(text)) {
    invalid_ = true;
    return std::nullopt;
  }
  return Submitted{std::string(text)};
}

}  // namespace kivo::editor
