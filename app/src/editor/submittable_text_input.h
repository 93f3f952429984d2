// A one-shot text field over a command editor: typing checks the text with the owner's
// validator, Enter (or Submit) hands a valid, non-empty text to the owner and empties the field.
// The view that wraps the editor forwards its events here and acts on the outcome.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::editor {

class SubmittableTextInput {
 public:
  using Validator = std::function<bool(std::string_view)>;

  explicit SubmittableTextInput(Validator validator, bool validate_while_typing = true)
      : validator_(std::move(validator)), validate_while_typing_(validate_while_typing) {}

  // An edit of the editor's text; the view redraws after it.
  void edited(std::string_view text);

  struct Submitted {
    std::string text;  // to emit as Submit, after clearing the editor
  };
  // Enter or the Submit action. Nothing for an empty text; a rejected text stays in the field
  // and shows the error state (redraw).
  std::optional<Submitted> submit(std::string_view text);

  bool is_invalid() const { return invalid_; }

 private:
  Validator validator_;
  bool validate_while_typing_;
  bool invalid_ = false;
};

}  // namespace kivo::editor
