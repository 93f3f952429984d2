// Short builders of formatted-text lines for tests: one plain fragment per line.
#pragma once

#include <optional>
#include <string>

#include "elements/formatted_text_element/formatted_text.h"

namespace kivoui::testing::lines {

using namespace elements;

// The inner braces make a list of one fragment; the builders for headings, paragraphs and list
// items wrap this list.
inline FormattedTextInline words(std::string text) { return {FormattedTextFragment::plain(std::move(text))}; }
inline FormattedTextLine heading(std::uint8_t size, std::string text) {
  return FormattedTextHeader{size, words(std::move(text))};
}
inline FormattedTextLine para(std::string text) { return PlainLine{words(std::move(text))}; }
inline FormattedTextLine bullet(std::size_t level, std::string text) {
  return FormattedIndentTextInline{level, words(std::move(text))};
}
// Without a number the item states none of its own and the element's counting decides. The nested
// braces fill the same level and text that a bullet has.
inline FormattedTextLine numbered(std::optional<std::uint64_t> number, std::size_t level, std::string text) {
  return OrderedFormattedIndentTextInline{number, {level, words(std::move(text))}};
}
// Code is kept as one raw string, not as fragments.
inline FormattedTextLine code(std::string text) { return CodeBlockText{"", std::move(text)}; }

}  // namespace kivoui::testing::lines
