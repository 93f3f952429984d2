// What small views that embed editors do with their editors' texts and events, kept apart from
// the views so it is the same wherever they are drawn: the undo-close grace period field, the
// secret-command dialog of environment-variable collections, the rule editor's two fields and
// the notebook link editor.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::editor::hosts {

// The grace period field: valid while its text is a whole number of seconds.
class GracePeriodField {
 public:
  // An edit; true when the validity changed, so the view must re-render.
  bool edited(std::string_view text);
  // Blur, Enter or the update action: the period to store, or nothing (and invalid).
  std::optional<std::chrono::seconds> commit(std::string_view text);
  bool is_valid() const { return valid_; }

 private:
  bool valid_ = true;
};

// The secret-command dialog's two fields. Each entry returns what the dialog emits, in order.
enum class CommandDialogEvent : std::uint8_t { Save, Close };
struct CommandDialogOutcome {
  std::vector<CommandDialogEvent> events;
  std::optional<std::pair<std::string, std::string>> saved;  // with Save
  bool clear_fields = false;
  std::optional<std::uint8_t> focus_field;  // 0 first, 1 second
};
class CommandDialog {
 public:
  // The SaveCommand action: saves whatever the fields hold.
  static CommandDialogOutcome save(std::string first, std::string second);
  // Enter in either field: saves only when the second field is not empty.
  static CommandDialogOutcome enter(std::string first, std::string second);
  static CommandDialogOutcome escape();
  // Tab or Shift-Tab in field `from` moves to the other one.
  static CommandDialogOutcome tab(std::uint8_t from);
};

// The rule editor's focus between its Name and Rule fields.
class RuleEditorFocus {
 public:
  // The editor's Focused event: the Rule field holds focus unless the window's focused view is
  // known to be the Name field.
  void focused(std::optional<bool> focused_view_is_name_field);
  // Tab or Shift-Tab: the field that takes focus (true: the Rule field).
  bool tab();
  bool rule_has_focus() const { return rule_focused_; }

 private:
  bool rule_focused_ = false;
};

// The link editor's Apply: the link to put into the notebook. URLs are held to the schemes a link
// may open with, so a stored link can never hand a command or a script to the desktop.
struct Link {
  std::string text;
  std::string url;
};
struct LinkRefused {
  std::string message;
};
// Nothing (and no event) while either field is empty.
std::optional<std::variant<Link, LinkRefused>> link_to_apply(std::string_view text, std::string_view url);

}  // namespace kivo::editor::hosts
