/*
 * Turns the texts and keys of small editor views into plain outcomes for those views to act on.
 * The dialog functions keep no state and return the events to emit, in order; the grace period
 * field and the rule editor's focus each remember one flag between calls. A link is either
 * ignored, refused with a message or returned as a copy.
 */
#include "editor/editor_hosts.h"

#include "editor/settings_fields.h"
#include "platform/open_url.h"

namespace kivo::editor::hosts {
namespace {

// A duration's count is signed; a count past it is as invalid as one that does not parse.
std::optional<std::chrono::seconds> grace_period(std::string_view text) {
  const std::optional<std::uint64_t> seconds = settings_fields::parse_unsigned(text);
  // Compared while still unsigned: after the cast, a count past the signed maximum would no longer
  // be the number typed.
  if (!seconds || *seconds > static_cast<std::uint64_t>(std::chrono::seconds::max().count())) return std::nullopt;
  return std::chrono::seconds(static_cast<std::chrono::seconds::rep>(*seconds));
}

}  // namespace

bool GracePeriodField::edited(std::string_view text) {
  const bool valid = grace_period(text).has_value();
  const bool changed = valid != valid_;
  valid_ = valid;
  // Starting valid, the texts "10", "10x", "10xy" return false, true, false.
  return changed;
}

std::optional<std::chrono::seconds> GracePeriodField::commit(std::string_view text) {
  const std::optional<std::chrono::seconds> period = grace_period(text);
  valid_ = period.has_value();
  return period;
}

CommandDialogOutcome CommandDialog::save(std::string first, std::string second) {
  CommandDialogOutcome outcome;
  outcome.saved.emplace(std::move(first), std::move(second));
  outcome.events = {CommandDialogEvent::Save, CommandDialogEvent::Close};
  outcome.clear_fields = true;
  return outcome;
}

CommandDialogOutcome CommandDialog::enter(std::string first, std::string second) {
  // The empty outcome has no events and clears nothing, so the dialog stays as it is.
  if (second.empty()) return {};
  return save(std::move(first), std::move(second));
}

CommandDialogOutcome CommandDialog::escape() {
  CommandDialogOutcome outcome;
  outcome.events = {CommandDialogEvent::Close};
  outcome.clear_fields = true;
  return outcome;
}

CommandDialogOutcome CommandDialog::tab(std::uint8_t from) {
  CommandDialogOutcome outcome;
  outcome.focus_field = from == 0 ? 1 : 0;
  return outcome;
}

void RuleEditorFocus::focused(std::optional<bool> focused_view_is_name_field) {
  // An unknown focused view counts as the Rule field.
  rule_focused_ = !focused_view_is_name_field.value_or(false);
}

bool RuleEditorFocus::tab() {
  rule_focused_ = !rule_focused_;
  return rule_focused_;
}

std::optional<std::variant<Link, LinkRefused>> link_to_apply(std::string_view text, std::string_view url) {
  if (text.empty() || url.empty()) return std::nullopt;
  // Checked only once both fields hold text, so a half-filled link brings no message.
  if (!kivoui::platform::is_openable_url(url)) {
    return LinkRefused{"Links can only be http, https, mailto or file URLs."};
  }
  return Link{std::string(text), std::string(url)};
}

}  // namespace kivo::editor::hosts
