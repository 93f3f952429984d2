// Rich text as the Markdown and HTML parsers hand it to the formatted text element: lines of
// styled fragments. Character positions count Unicode scalar values, never bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fonts/types.h"

namespace kivoui::elements {

struct FragmentStyles {
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool inline_code = false;
  std::optional<fonts::Weight> weight;  // absent: Normal
  friend bool operator==(const FragmentStyles&, const FragmentStyles&) = default;
};

struct FormattedTextFragment {
  std::string text;
  FragmentStyles styles;
  std::optional<std::string> link;  // the URL

  static FormattedTextFragment plain(std::string text) { return {std::move(text), {}, std::nullopt}; }
  static FormattedTextFragment hyperlink(std::string text, std::string url) {
    return {std::move(text), {}, std::move(url)};
  }
  friend bool operator==(const FormattedTextFragment&, const FormattedTextFragment&) = default;
};

using FormattedTextInline = std::vector<FormattedTextFragment>;

struct FormattedTextHeader {
  std::uint8_t heading_size = 1;  // 1, 2 or 3
  FormattedTextInline text;
};
struct PlainLine {
  FormattedTextInline text;
};
struct FormattedIndentTextInline {
  std::size_t indent_level = 0;
  FormattedTextInline text;
};
struct OrderedFormattedIndentTextInline {
  std::optional<std::uint64_t> number;
  FormattedIndentTextInline indented_text;
};
struct CodeBlockText {
  std::string lang;
  std::string code;
};
struct FormattedTaskList {
  bool complete = false;
  std::size_t indent_level = 0;
  FormattedTextInline text;
};
struct LineBreak {};
struct HorizontalRule {};
// An item drawn by the view that embeds it; the text only leaves room for it.
struct Embedded {};

// In this order: Heading, Line, OrderedList, UnorderedList, CodeBlock, TaskList, LineBreak,
// HorizontalRule, Embedded.
using FormattedTextLine = std::variant<FormattedTextHeader, PlainLine, OrderedFormattedIndentTextInline,
                                       FormattedIndentTextInline, CodeBlockText, FormattedTaskList, LineBreak,
                                       HorizontalRule, Embedded>;

struct FormattedText {
  std::deque<FormattedTextLine> lines;
};

// The fragments a line shows; none for code blocks and gaps.
const FormattedTextInline* line_fragments(const FormattedTextLine& line);
bool is_list_item(const FormattedTextLine& line);
bool is_gap(const FormattedTextLine& line);

struct LinkRange {
  std::size_t start = 0;
  std::size_t end = 0;  // exclusive
  std::string url;
  friend bool operator==(const LinkRange&, const LinkRange&) = default;
};

// Every fragment that carries a link, in fragment order, as characters of the line's text.
// With `skip_links_equal_to_text` a link whose text is its URL is left out.
std::vector<LinkRange> link_ranges(const FormattedTextLine& line, bool skip_links_equal_to_text);

}  // namespace kivoui::elements
