// What a user types to restrict a search to one kind of result ("history:", "h:"), with its
// completion, and the palette actions the command palette lists apart from the others.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/mixer.h"

namespace kivo::search {

struct SearchFilterKeyword {
  std::vector<std::string> aliases;
  std::string keyword;
};

// Built on first use and shared read-only afterwards.
const SearchFilterKeyword& keyword(FilterKind filter);
// By filter code; a code past the last filter is answered like the first (history).
const SearchFilterKeyword& search_filter_keyword(std::uint8_t code);

// The text of an active filter read to screen readers: "Selected " + its name.
std::string selected_filter_text(FilterKind filter);
// The name that stands for the filter in telemetry events.
std::string_view filter_telemetry_name(FilterKind filter);

// The first offered filter whose keyword, then one of whose aliases, begins the typed text
// (byte for byte, case-sensitive).
std::optional<FilterKind> filter_for_typed_text(std::string_view typed, std::span<const FilterKind> offered);

struct KeywordCompletion {
  FilterKind filter;
  std::string rest;  // the rest of the keyword and one space
};
// The first offered filter whose keyword the (non-empty) typed text begins; aliases are not
// completed.
std::optional<KeywordCompletion> keyword_completion(std::string_view typed, std::span<const FilterKind> offered);

// Whether the command palette lists this action apart from the others (exact name).
bool is_set_apart_palette_action(std::string_view action_name);

}  // namespace kivo::search
