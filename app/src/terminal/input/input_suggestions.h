// The input's suggestion menu: a list of texts drawn in a panel above the input, one of them
// selected. The input fills it (completions of the typed word, or the session's earlier commands),
// narrows it as the user types, and moves the selection with the keys it receives; the menu
// reports what the user did through its four events and never edits the input itself.
// UI thread only; the menu never takes the focus (the input's editor keeps it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/color.h"
#include "core/view.h"
#include "fonts/types.h"

namespace kivo::terminal::input {

struct SuggestionItem {
  std::string text;
  // Forwarded with the events; the menu's owner gives it its meaning.
  std::uint16_t match_type = 0;
  friend bool operator==(const SuggestionItem&, const SuggestionItem&) = default;
};

namespace suggestions_event {
// The selected item is to be taken and run.
struct SuggestionExecuted {
  std::string text;
  std::uint16_t match_type = 0;
};
// The selected item is to be taken into the input.
struct SuggestionAccepted {
  std::string text;
  std::uint16_t match_type = 0;
};
// Closed without taking an item; `restore`: the input goes back to what it showed before.
struct SuggestionsClosed {
  bool restore = false;
};
struct SuggestionSelectionChanged {
  SuggestionItem item;
};
}  // namespace suggestions_event
using InputSuggestionsEvent =
    std::variant<suggestions_event::SuggestionExecuted, suggestions_event::SuggestionAccepted,
                 suggestions_event::SuggestionsClosed, suggestions_event::SuggestionSelectionChanged>;

struct InputSuggestionsStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  kivoui::Color background{0x20, 0x20, 0x24, 0xff};
  kivoui::Color text = kivoui::Color::white();
  kivoui::Color selected_background{0x3a, 0x5f, 0x99, 0xff};
  kivoui::Color border{0xff, 0xff, 0xff, 0x40};
};

class InputSuggestions final : public kivoui::core::View {
 public:
  using Event = InputSuggestionsEvent;
  // How a filter text picks items: completions start with it; earlier commands hold its
  // characters in order (a fuzzy search), whatever their case.
  enum class Matching : std::uint8_t { Prefix, Fuzzy };
  // Rows drawn at once; the list scrolls so that the selected one is among them.
  static constexpr std::size_t visible_rows = 10;

  explicit InputSuggestions(kivoui::core::ViewContext&) {}
  std::string_view ui_name() const override { return "InputSuggestions"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  void set_style(InputSuggestionsStyle style, kivoui::core::ViewContext& cx);
  // Replaces the items, narrowed at once by `filter`. No event.
  void set_items(std::vector<SuggestionItem> items, std::string_view filter, Matching matching,
                 kivoui::core::ViewContext& cx);
  // Narrows the stored items to those `filter` picks; true when none is left. The selection stays
  // on the same item while it is still shown, else it goes to the first completion or to the last
  // (newest) earlier command, the one drawn nearest the input.
  bool narrow(std::string_view filter, kivoui::core::ViewContext& cx);
  // Move the selection one item down (up), wrapping at the ends; `SuggestionSelectionChanged`.
  void select_next(kivoui::core::ViewContext& cx);
  void select_previous(kivoui::core::ViewContext& cx);
  // `SuggestionAccepted` (`SuggestionExecuted`) with the selected item; without one,
  // `SuggestionsClosed` with the restore flag set.
  void accept_selected(kivoui::core::ViewContext& cx);
  void execute_selected(kivoui::core::ViewContext& cx);
  // `SuggestionsClosed`; `restore` as given.
  void close(bool restore, kivoui::core::ViewContext& cx);

  const std::vector<SuggestionItem>& items() const { return shown_; }
  std::optional<std::size_t> selected_index() const { return selected_; }
  std::optional<std::string> selected_text() const;

 private:
  void move_selection(bool down, kivoui::core::ViewContext& cx);

  InputSuggestionsStyle style_;
  std::vector<SuggestionItem> all_;
  std::vector<SuggestionItem> shown_;
  std::optional<std::size_t> selected_;
  Matching matching_ = Matching::Prefix;
};

// Whether `text` holds the characters of `query` in order, ASCII letters compared without case.
bool fuzzy_matches(std::string_view text, std::string_view query);

// An item as its row shows it: a command of several lines keeps its line breaks visible, as "↵",
// and a tab shows as a space.
std::string one_line(std::string_view text);

}  // namespace kivo::terminal::input
