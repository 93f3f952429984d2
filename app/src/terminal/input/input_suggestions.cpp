/*
 * Keeps a full list of items and the subset that a filter picks from it, moves one selection
 * through that subset and draws a window of rows around it. The owner loads the list with
 * set_items and passes later filters to narrow; both rebuild the subset from the full list, so a
 * shorter filter brings items back. Accepting, executing and closing only emit an event and change
 * nothing here, so hiding the menu is left to whoever receives it.
 */
#include "terminal/input/input_suggestions.h"

#include <algorithm>
#include <limits>

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"

namespace kivo::terminal::input {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
namespace elements = kivoui::elements;
namespace scene = kivoui::scene;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Prefix matching is case-sensitive, unlike the fuzzy one; an empty filter picks every item in
// both.
bool picks(const SuggestionItem& item, std::string_view filter, InputSuggestions::Matching matching) {
  if (matching == InputSuggestions::Matching::Prefix) return item.text.starts_with(filter);
  return fuzzy_matches(item.text, filter);
}

// Wide enough for a typical command; longer texts widen the panel.
constexpr float min_panel_width = 320;
constexpr float row_padding = 4;

}  // namespace

// One greedy pass: `at` counts the query characters found so far and moves on only when the text
// supplies the next one. For "gco" in "git checkout" it reaches 1 at g, 2 at the first c and 3 at
// o, which is the query's size, so the text matches.
bool fuzzy_matches(std::string_view text, std::string_view query) {
  std::size_t at = 0;
  for (char c : text) {
    if (at < query.size() && lower(c) == lower(query[at])) ++at;
  }
  return at == query.size();
}

void InputSuggestions::set_style(InputSuggestionsStyle style, ViewContext& cx) {
  style_ = style;
  cx.notify();
}

void InputSuggestions::set_items(std::vector<SuggestionItem> items, std::string_view filter, Matching matching,
                                 ViewContext& cx) {
  // The old items are freed here, before `filter` is read, so `filter` must not view text owned by
  // the menu.
  all_ = std::move(items);
  matching_ = matching;
  shown_.clear();
  selected_.reset();
  narrow(filter, cx);
}

bool InputSuggestions::narrow(std::string_view filter, ViewContext& cx) {
  // A copy, because shown_ is about to be rebuilt and an index could then point at another item.
  // With the second of "checkout" and "cherry" selected, the filter "cher" leaves one item and the
  // selection moves from index 1 to 0. Among equal items the first one gets it.
  std::optional<SuggestionItem> kept;
  if (selected_ && *selected_ < shown_.size()) kept = shown_[*selected_];
  shown_.clear();
  for (const auto& item : all_) {
    if (picks(item, filter, matching_)) shown_.push_back(item);
  }
  selected_.reset();
  if (kept) {
    if (auto it = std::find(shown_.begin(), shown_.end(), *kept); it != shown_.end()) {
      selected_ = static_cast<std::size_t>(it - shown_.begin());
    }
  }
  // The emptiness check also keeps size() - 1 from wrapping around.
  if (!selected_ && !shown_.empty()) selected_ = matching_ == Matching::Fuzzy ? shown_.size() - 1 : 0;
  cx.notify();
  return shown_.empty();
}

void InputSuggestions::move_selection(bool down, ViewContext& cx) {
  if (shown_.empty()) return;
  const std::size_t n = shown_.size();
  if (!selected_) {
    selected_ = down ? 0 : n - 1;
  } else {
    // Adding n before subtracting keeps the unsigned value from going below zero: from row 0 of 5,
    // moving up gives (0 + 5 - 1) % 5 = 4, the last row.
    selected_ = down ? (*selected_ + 1) % n : (*selected_ + n - 1) % n;
  }
  cx.emit(InputSuggestionsEvent{suggestions_event::SuggestionSelectionChanged{shown_[*selected_]}});
  cx.notify();
}

void InputSuggestions::select_next(ViewContext& cx) { move_selection(true, cx); }
void InputSuggestions::select_previous(ViewContext& cx) { move_selection(false, cx); }

std::optional<std::string> InputSuggestions::selected_text() const {
  if (!selected_ || *selected_ >= shown_.size()) return std::nullopt;
  return shown_[*selected_].text;
}

namespace {

// The selected item as `Event`; with nothing selected the menu closes and gives the text back.
template <class Event>
void emit_selected(InputSuggestions& menu, ViewContext& cx) {
  const auto& shown = menu.items();
  const auto selected = menu.selected_index();
  if (!selected || *selected >= shown.size()) {
    menu.close(true, cx);
    return;
  }
  const auto& item = shown[*selected];
  cx.emit(InputSuggestionsEvent{Event{item.text, item.match_type}});
}

}  // namespace

void InputSuggestions::accept_selected(ViewContext& cx) {
  emit_selected<suggestions_event::SuggestionAccepted>(*this, cx);
}

void InputSuggestions::execute_selected(ViewContext& cx) {
  emit_selected<suggestions_event::SuggestionExecuted>(*this, cx);
}

void InputSuggestions::close(bool restore, ViewContext& cx) {
  cx.emit(InputSuggestionsEvent{suggestions_event::SuggestionsClosed{restore}});
}

std::string one_line(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      shown += " \u21b5 ";
    } else {
      shown += c == '\t' ? ' ' : c;
    }
  }
  return shown;
}

elements::ElementPtr InputSuggestions::render(const AppContext&) const {
  auto column = elements::Flex::column();
  // The rows around the selection, so that it is always drawn.
  std::size_t first = 0;
  // Past the first ten rows the selection is the bottom row drawn: with index 12, `first` is 3 and
  // rows 3 to 12 are drawn.
  if (selected_ && *selected_ >= visible_rows) first = *selected_ + 1 - visible_rows;
  const std::size_t last = std::min(shown_.size(), first + visible_rows);
  for (std::size_t i = first; i < last; ++i) {
    // A long entry is cut at its end (clip 2), keeping the command's start in view.
    auto row = std::make_unique<elements::Container>(
        elements::Text(one_line(shown_[i].text), style_.font_family, style_.font_size).with_color(style_.text).clip(2).finish());
    row->with_padding({row_padding, 2 * row_padding, row_padding, 2 * row_padding});
    if (selected_ == i) row->with_background(scene::Fill(style_.selected_background));
    column.child(std::move(row));
  }
  auto panel = std::make_unique<elements::Container>(std::make_unique<elements::ConstrainedBox>(
      std::make_unique<elements::Flex>(std::move(column)),
      elements::SizeConstraint{{min_panel_width, 0},
                               {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}}));
  panel->with_padding({row_padding, row_padding, row_padding, row_padding});
  panel->with_background(scene::Fill(style_.background));
  panel->with_border(scene::Border{style_.border, 1, {}, true, true, true, true});
  return panel;
}

}  // namespace kivo::terminal::input
