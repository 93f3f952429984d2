/*
 * Answers questions about single rich-text lines: which fragments they show, whether they are list
 * items or gaps, and where their links lie. Link ranges are built on the fragment lookup, so a
 * line without fragments has no links.
 */
#include "elements/formatted_text_element/formatted_text.h"

#include "elements/text/laid_out_text.h"

namespace kivoui::elements {

const FormattedTextInline* line_fragments(const FormattedTextLine& line) {
  // The result points into `line` and must not outlive it.
  return std::visit(
      [](const auto& l) -> const FormattedTextInline* {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, FormattedTextHeader> || std::is_same_v<L, PlainLine> ||
                      std::is_same_v<L, FormattedIndentTextInline> || std::is_same_v<L, FormattedTaskList>) {
          return &l.text;
        } else if constexpr (std::is_same_v<L, OrderedFormattedIndentTextInline>) {
          // Numbered items nest their text one level deeper than the other kinds.
          return &l.indented_text.text;
        } else {
          return nullptr;
        }
      },
      line);
}

bool is_list_item(const FormattedTextLine& line) {
  return std::holds_alternative<OrderedFormattedIndentTextInline>(line) ||
         std::holds_alternative<FormattedIndentTextInline>(line);
}

bool is_gap(const FormattedTextLine& line) {
  return std::holds_alternative<LineBreak>(line) || std::holds_alternative<HorizontalRule>(line) ||
         std::holds_alternative<Embedded>(line);
}

std::vector<LinkRange> link_ranges(const FormattedTextLine& line, bool skip_links_equal_to_text) {
  std::vector<LinkRange> ranges;
  const FormattedTextInline* fragments = line_fragments(line);
  if (!fragments) return ranges;
  std::size_t start = 0;
  for (const FormattedTextFragment& fragment : *fragments) {
    const std::size_t length = text::char_count(fragment.text);
    // With fragments "see " and a linked "docs", the range is [4, 8).
    if (fragment.link && !(skip_links_equal_to_text && *fragment.link == fragment.text))
      ranges.push_back({start, start + length, *fragment.link});
    // Unlinked and skipped fragments advance the position too, or later ranges would start too
    // early.
    start += length;
  }
  return ranges;
}

}  // namespace kivoui::elements
