// Construction and layout of the formatted text element.
#include "elements/formatted_text_element/formatted_text_element.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/app_context.h"
#include "elements/ordered_list.h"
#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

constexpr float block_spacing = 13;  // after headings, code blocks and the last item of a list
constexpr float baseline_ratio = 0.8f;
constexpr Color default_selection_color{0x4a, 0x6f, 0xa5, 0x80};

auto logger() { return kivo::log::get("kivoui::elements::formatted_text_element"); }

bool is_continuation_byte(std::string_view text, std::size_t byte) {
  // UTF-8 continuation bytes have 10 as their top bits. A position at the end of the text yields
  // false, so the end counts as a character boundary.
  return byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) == 0x80;
}

// A character boundary `p` of the text before a replacement of characters [start, end) by
// `count` characters, as a boundary of the text after it.
std::size_t map_boundary(std::size_t p, std::size_t start, std::size_t end, std::size_t count) {
  // Replacing [3, 7) by 2 characters leaves 3 at 3, moves 9 to 7, and pulls 6 back to 5, the end
  // of the replacement. Testing the start first keeps a boundary in place when the range is empty.
  if (p <= start) return p;
  if (p >= end) return p - (end - start) + count;
  return std::min(p, start + count);
}

// Replaces the secret ranges (bytes of the line's own text, after `prefix_bytes`). Later ranges
// go first so that earlier offsets still hold, and the style runs follow the replaced lengths.
void replace_secrets(std::string& text, std::vector<text_layout::StyleRun>& runs,
                     const std::vector<SecretRange>& secrets, std::size_t prefix_bytes) {
  std::vector<const SecretRange*> order;
  for (const SecretRange& s : secrets) order.push_back(&s);
  // By start, last first; equal starts keep their order (the addresses follow it).
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->start != b->start ? a->start > b->start : a < b; });
  std::size_t applied_from = std::string::npos;  // the lowest byte already replaced
  for (const SecretRange* s : order) {
    // Secret offsets count from the line's own text, while `text` already begins with the list
    // marker.
    const std::size_t start = s->start + prefix_bytes;
    const std::size_t end = s->end + prefix_bytes;
    // Both ends must lie inside the text and on character boundaries, or the replacement could
    // split a character. A range may end exactly where the last replaced one started, so touching
    // ranges both pass.
    const bool fits = s->start <= s->end && end <= text.size() && !is_continuation_byte(text, start) &&
                      !is_continuation_byte(text, end) && (applied_from == std::string::npos || end <= applied_from);
    if (!fits) {
      // The text itself is left out of the log: it holds the secret.
      logger()->error("Secret range {}..{} out of bound for text of {} bytes", s->start, s->end, text.size() - prefix_bytes);
      continue;
    }
    // Style runs count characters, so the byte offsets are converted here, before the replacement
    // changes the text they are measured in.
    const std::size_t char_start = text::char_of_byte(text, start);
    const std::size_t char_end = text::char_of_byte(text, end);
    const std::size_t count = text::char_count(s->replacement);
    text.replace(start, end - start, s->replacement);
    for (auto& run : runs) {
      run.start = map_boundary(run.start, char_start, char_end, count);
      run.end = map_boundary(run.end, char_start, char_end, count);
    }
    applied_from = start;
  }
  // Shortening can leave a run empty: when [3, 7) becomes 2 characters, a run over [6, 7) turns
  // into [5, 5) and is dropped.
  std::erase_if(runs, [](const text_layout::StyleRun& r) { return r.start >= r.end; });
}

}  // namespace

// ---- Laid-out lines ----

std::span<const text_layout::Line> LaidOutLine::rows() const {
  // Gaps hold no frame and so have no rows. For other lines the span points into the frame and is
  // valid only while that frame is kept.
  if (!text) return {};
  return text->lines;
}

float LaidOutLine::rows_height() const {
  float h = 0;
  for (const auto& row : rows()) h += text::line_height(row);
  return h;
}

// A gap has a fixed height and ignores the other parts. A list item with two rows of 20 and 13
// after it gives 4 + 40 + 13 = 57.
float LaidOutLine::height() const {
  if (kind == LaidOutKind::Gap) return gap_height;
  return top_padding() + rows_height() + spacing_after;
}

float heading_font_size(float base, std::uint8_t heading_size) {
  static const std::array<float, 3> scales{1.95f, 1.7f, 1.4f};
  // Tested before the lookup, since size 0 would index outside the table.
  if (heading_size < 1 || heading_size > scales.size()) kivo::fatal("Heading size should be valid.");
  return base * scales[heading_size - 1];
}

// ---- Construction ----

FormattedTextElement::FormattedTextElement(FormattedText text, float font_size, fonts::FamilyId family,
                                           fonts::FamilyId code_family, Color text_color, Color selection_color,
                                           HighlightedHyperlink highlighted_hyperlink)
    : text_(std::move(text)),
      font_size_(font_size),
      family_(family),
      code_family_(code_family),
      text_color_(text_color),
      selection_color_(selection_color),
      hyperlink_color_(text_color),
      highlighted_(std::move(highlighted_hyperlink)) {}

FormattedTextElement FormattedTextElement::from_str(std::string text, float font_size, fonts::FamilyId family) {
  FormattedText formatted;
  // Created in place as a PlainLine, so the std::get on the new element cannot fail.
  auto& line = std::get<PlainLine>(formatted.lines.emplace_back(std::in_place_type<PlainLine>));
  line.text.push_back(FormattedTextFragment::plain(std::move(text)));
  FormattedTextElement element(std::move(formatted), font_size, family, family, Color::white(),
                               default_selection_color, HighlightedHyperlink());
  element.disable_mouse_interaction();
  return element;
}

// Null when the view passed fewer states than there are lines, or an empty handle for this one.
// The pointer refers into line_states_ and is valid until that vector changes.
const SharedLineState* FormattedTextElement::state_of(std::size_t source_line) const {
  return source_line < line_states_.size() && line_states_[source_line] ? &line_states_[source_line] : nullptr;
}

// ---- Layout ----

struct FormattedTextElement::LineLayout {
  LaidOutKind kind = LaidOutKind::Gap;
  float font_size = 0;
  std::string prefix;
  bool bold_prefix = false;
  std::size_t indent_count = 0;
  // Null for gaps, which is why layout finishes a gap before it reads the fragments.
  const FormattedTextInline* fragments = nullptr;
  FormattedTextInline code;  // the code block as one fragment
};

// Turns one source line into what layout needs: kind, font size, marker, indent and fragments. It
// must be called in line order, because list_counters carries the numbering from one item to the
// next.
FormattedTextElement::LineLayout FormattedTextElement::build_line(std::size_t index,
                                                                  std::vector<std::uint64_t>& list_counters,
                                                                  bool& stretch) const {
  const FormattedTextLine& line = text_.lines[index];
  LineLayout out;
  out.font_size = font_size_;
  out.fragments = line_fragments(line);
  // A line that is not a numbered item ends the numbering. Blank lines between two list items do
  // not, because layout skips them before calling this.
  if (!std::holds_alternative<OrderedFormattedIndentTextInline>(line)) list_counters.clear();
  std::visit(
      [&](const auto& l) {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, FormattedTextHeader>) {
          out.font_size = heading_font_size(font_size_, l.heading_size);
          out.kind = LaidOutKind::Paragraph;
        } else if constexpr (std::is_same_v<L, PlainLine> || std::is_same_v<L, FormattedTaskList>) {
          out.kind = LaidOutKind::Paragraph;
        } else if constexpr (std::is_same_v<L, OrderedFormattedIndentTextInline>) {
          out.kind = LaidOutKind::ListItem;
          // Level 0 already gets one indent step, so even top-level items stand right of the
          // paragraphs.
          out.indent_count = l.indented_text.indent_level + 1;
          out.prefix = list::number_item(list_counters, l.indented_text.indent_level, l.number).first + ". ";
        } else if constexpr (std::is_same_v<L, FormattedIndentTextInline>) {
          out.kind = LaidOutKind::ListItem;
          out.indent_count = l.indent_level + 1;
          static constexpr std::array<std::string_view, 3> bullets{"•", "◦", "▪"};
          // Levels from 2 on share the last bullet.
          out.prefix = std::string(bullets[std::min<std::size_t>(l.indent_level, 2)]) + "  ";
          out.bold_prefix = l.indent_level < 2;
        } else if constexpr (std::is_same_v<L, CodeBlockText>) {
          out.kind = LaidOutKind::Code;
          out.indent_count = 1;
          // The added newlines leave an empty row above and below the code.
          FormattedTextFragment code = FormattedTextFragment::plain("\n" + l.code + "\n");
          code.styles.inline_code = true;
          out.code.push_back(std::move(code));
          out.fragments = &out.code;
          // Only ever set, not cleared, so a single code block makes the whole element take the
          // full width.
          stretch = true;
        } else {
          out.kind = LaidOutKind::Gap;
        }
      },
      line);
  return out;
}

// Builds the runs in text order: first the marker, then each fragment, split where highlights
// begin or end. Positions count characters of the text with its marker but before any secret is
// replaced, so this has to run before replace_secrets.
std::vector<text_layout::StyleRun> FormattedTextElement::style_runs(const LineLayout& line,
                                                                    const FormattedTextInline& fragments,
                                                                    fonts::FamilyId code_family,
                                                                    std::size_t prefix_chars,
                                                                    const std::vector<TextHighlight>* highlights) const {
  std::vector<text_layout::StyleRun> runs;
  if (prefix_chars > 0) {
    text_layout::StyleRun prefix;
    prefix.start = 0;
    prefix.end = prefix_chars;
    prefix.family = family_;
    prefix.properties.weight = line.bold_prefix ? fonts::Weight::Bold : fonts::Weight::Normal;
    runs.push_back(std::move(prefix));
  }
  // Highlighted stretches of the laid-out text, [from, to).
  struct Stretch {
    std::size_t from, to;
    const text_layout::TextStyle* style;
  };
  std::vector<Stretch> stretches;
  // Stands in for a highlight without a style. Such a highlight still claims its characters, so a
  // later one does not show there.
  static const text_layout::TextStyle no_style;
  if (highlights) {
    for (const TextHighlight& h : *highlights) {
      // front() and back() need at least one index.
      if (h.char_indices.empty()) continue;
      // Only the first and last index are read, so the indices must ascend and are treated as one
      // stretch. Indices 2, 3 and 4 behind a marker of 3 characters become [5, 8).
      stretches.push_back({h.char_indices.front() + prefix_chars, h.char_indices.back() + prefix_chars + 1,
                           h.style ? &*h.style : &no_style});
    }
  }
  const bool is_code_block = line.kind == LaidOutKind::Code;
  std::size_t position = prefix_chars;
  for (const FormattedTextFragment& fragment : fragments) {
    const std::size_t start = position;
    const std::size_t end = start + text::char_count(fragment.text);
    position = end;
    // An empty fragment would only give a run without characters.
    if (start == end) continue;
    const FragmentStyles& s = fragment.styles;
    auto push = [&](std::size_t from, std::size_t to, const text_layout::TextStyle* highlight) {
      text_layout::StyleRun run;
      run.start = from;
      run.end = to;
      run.family = s.inline_code || is_code_block ? code_family : family_;
      run.properties.weight = s.weight.value_or(fonts::Weight::Normal);
      run.properties.style = s.italic ? fonts::Style::Italic : fonts::Style::Normal;
      // The highlight is copied first because it replaces the whole style; the fragment's
      // underline and strikethrough are then added on top.
      if (highlight) run.style = *highlight;
      if (s.underline) run.style.underline_color = text_color_;
      if (s.strikethrough) run.style.show_strikethrough = true;
      // Inline code colors only fill what the highlight left unset. Code blocks carry the
      // inline_code flag too, so they are excluded here.
      if (s.inline_code && !is_code_block) {
        if (!run.style.foreground_color) run.style.foreground_color = inline_code_foreground_;
        if (!run.style.background_color) run.style.background_color = inline_code_background_;
      }
      runs.push_back(std::move(run));
    };
    // Split the fragment at every highlight boundary inside it; a character takes the first
    // highlight that covers it.
    std::vector<std::size_t> cuts{start, end};
    // A fragment over [0, 10) with a highlight over [3, 6) gets the cuts 0, 3, 6 and 10, which
    // give three runs, the middle one highlighted.
    for (const Stretch& st : stretches)
      for (std::size_t p : {st.from, st.to})
        if (p > start && p < end) cuts.push_back(p);
    std::sort(cuts.begin(), cuts.end());
    // Highlights may share a boundary, and a repeated cut would produce an empty run.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const text_layout::TextStyle* highlight = nullptr;
      // Testing the first character of a piece is enough, since no highlight boundary lies inside
      // a piece.
      for (const Stretch& st : stretches)
        if (st.from <= cuts[k] && cuts[k] < st.to) {
          highlight = st.style;
          break;
        }
      push(cuts[k], cuts[k + 1], highlight);
    }
  }
  return runs;
}

// Lays out the source lines from top to bottom, each as its own text frame, and adds up their
// heights. The width is that of the widest line, or the full available width once a code block is
// present.
Vec2 FormattedTextElement::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  text_layout::TextLayout* engine = app.text_layout();
  if (!engine) kivo::fatal("text layout should be available to lay out text");
  laid_out_.clear();
  // Layout can run again on the same element, and a position still marked as resolved would be
  // skipped below and keep its old row.
  for (SavedPosition& saved : saved_positions_) saved.resolved.reset();
  float width = 0;
  float height = 0;
  std::vector<std::uint64_t> list_counters;
  bool stretch = false;
  const std::size_t n = text_.lines.size();
  for (std::size_t i = 0; i < n; ++i) {
    const FormattedTextLine& line = text_.lines[i];
    // A blank line inside a list keeps the list together.
    if (is_gap(line) && i > 0 && is_list_item(text_.lines[i - 1]) && i + 1 < n && is_list_item(text_.lines[i + 1]))
      continue;
    const LineLayout built = build_line(i, list_counters, stretch);
    LaidOutLine out;
    out.kind = built.kind;
    out.source_line = i;
    out.font_size = built.font_size;
    if (built.kind == LaidOutKind::Gap) {
      // A gap has no text, so a position saved on it stays unresolved.
      height += out.height();
      laid_out_.push_back(std::move(out));
      continue;
    }
    const SharedLineState* shared = state_of(i);
    // The exclusive borrow lasts until the end of this pass through the loop. Nothing called in
    // between may borrow the same state, or the program stops.
    std::optional<RefCell<FormattedTextLineState>::Mut> state;
    if (shared) state.emplace((*shared)->borrow_mut());

    std::string full_text = built.prefix;
    for (const FormattedTextFragment& f : *built.fragments) full_text += f.text;
    // Kept apart from the byte length because the two differ: the marker "•  " has 3 characters
    // but 5 bytes. Highlights and saved positions are shifted by characters, secrets by bytes.
    const std::size_t prefix_chars = text::char_count(built.prefix);
    auto runs = style_runs(built, *built.fragments, code_family_, prefix_chars, state ? &(*state)->highlights : nullptr);
    if (state) {
      // Has to come before layout_text, so that the frame is built from the replaced text and the
      // runs adjusted to it.
      replace_secrets(full_text, runs, (*state)->secret_ranges, built.prefix.size());
      (*state)->prefix_chars = prefix_chars;
      (*state)->prefix_bytes = built.prefix.size();
    }

    // The list indent and the code padding come out of the width, so that the shifted text
    // still ends inside the element.
    const bool indented = built.kind != LaidOutKind::Paragraph;
    // A list item at level 1 has an indent count of 2, so at font size 10 it is shifted by 20 and
    // a width of 300 leaves 280 for its text.
    const float indent = indented ? static_cast<float>(built.indent_count) * built.font_size : 0;
    // An indent wider than the element leaves a width of zero, not a negative one.
    const float available = std::max(0.0f, c.max.x - indent);
    // The full maximum height is passed for each line, not what the earlier lines left.
    out.text = ctx.text_layouts().layout_text(*engine, full_text, {built.font_size, line_height_ratio_, baseline_ratio},
                                              runs, available, c.max.y, static_cast<std::uint8_t>(alignment_),
                                              std::nullopt);
    // The indent was taken out of the width offered to the text, so it is added back to compare
    // whole lines.
    const float candidate = out.text->max_width + indent;

    // The index this line will get when it is pushed below. It falls behind `i` once blank lines
    // inside a list have been skipped.
    const std::size_t laid_index = laid_out_.size();
    for (SavedPosition& saved : saved_positions_) {
      if (saved.resolved || saved.line != i) continue;
      const std::size_t index = saved.index + prefix_chars;
      const text::LaidOutText rows(out.rows(), true);
      const std::size_t row_count = out.rows().size();
      // An index that belongs to no row falls back to the last row, or to row 0 when there are no
      // rows.
      std::size_t row = rows.line_of(index, true).value_or(row_count > 0 ? row_count - 1 : 0);
      saved.resolved = SavedPosition::Resolved{laid_index, row, index};
    }

    // Tested first because the list branch reads the line after this one. It also lets the element
    // end right at its last row.
    if (i + 1 == n) {
      out.spacing_after = 0;
    } else if (std::holds_alternative<FormattedTextHeader>(line) || built.kind == LaidOutKind::Code) {
      out.spacing_after = block_spacing;
    } else if (built.kind == LaidOutKind::ListItem) {
      // A skipped blank line still counts as the next line here, so the item above it gets 13 of
      // spacing, not the 26 that spacing and gap together would take.
      out.spacing_after = is_list_item(text_.lines[i + 1]) ? 0 : block_spacing;
    }
    out.indent_count = built.indent_count;
    out.shift = indent;
    // Lines without a state from the view get an empty one of their own, so paragraphs and list
    // items always have one, while code blocks have none.
    if (built.kind != LaidOutKind::Code) out.state = shared ? *shared : make_line_state();
    out.full_text = std::move(full_text);
    // Height depends on the kind, the frame and the spacing, so those must be set by now.
    height += out.height();
    // A NaN width is left out, so it cannot reach the element's size.
    if (!std::isnan(candidate)) width = std::max(width, candidate);
    laid_out_.push_back(std::move(out));
  }
  if (stretch) {
    // Stretching needs a finite limit, so a code block under an unbounded width stops the program.
    if (std::isinf(c.max.x)) kivo::fatal("The max width was infinite when stretch set to true");
    width = c.max.x;
  }
  size_ = Vec2{width, height};
  return *size_;
}

}  // namespace kivoui::elements
