/*
 * Rebuilds an element's line states from its formatted text in two passes. The first gives each
 * line a state with the hover and click ranges of its links. The second adds the colour highlights
 * to those states, underlining the link that the highlighted-hyperlink handle names. Mouse moves
 * set that handle and notify, so the underline follows the mouse only when the element is built
 * again through this step.
 */
#include "elements/formatted_text_element/live_hyperlinks.h"

#include <algorithm>

#include "presenter/contexts.h"

namespace kivoui::elements {

FormattedTextElement with_live_hyperlinks(FormattedTextElement element) {
  std::vector<SharedLineState>& states = element.mutable_line_states();
  states.clear();
  // Every click handler of this build holds the token.
  auto token = std::make_shared<const int>(0);
  const FormattedText& text = element.formatted_text();
  for (const FormattedTextLine& line : text.lines) {
    FormattedTextLineState state;
    for (const LinkRange& link : link_ranges(line, false)) {
      state.hoverable_ranges.push_back({{}, MouseStateHandle(), link.start, link.end, CursorShape::PointingHand});
      state.clickable_ranges.push_back(
          {[url = link.url, token](const event::ModifiersState&, EventContext& ctx, const AppContext&) {
             (void)token;
             ctx.open_url(url);
           },
           link.start, link.end});
    }
    states.push_back(make_line_state(std::move(state)));
  }

  // One lock for the whole build.
  const std::optional<HyperlinkLocation> highlighted = element.highlighted_hyperlink().get();
  const Color color = element.hyperlink_color();
  for (std::size_t i = 0; i < text.lines.size(); ++i) {
    std::vector<TextHighlight> highlights;
    for (const LinkRange& link : link_ranges(text.lines[i], false)) {
      // An empty link has no characters to colour, and the sort below reads the first index of
      // every highlight.
      if (link.start == link.end) continue;
      TextHighlight h;
      // The end is exclusive: a link from 4 to 7 lists 4, 5 and 6.
      for (std::size_t c = link.start; c < link.end; ++c) h.char_indices.push_back(c);
      text_layout::TextStyle style;
      style.foreground_color = color;
      // Matches only if start, end and line all equal what mouse_moved stored, so both passes must
      // take their ranges from link_ranges with the same arguments.
      if (highlighted == HyperlinkLocation{link.start, link.end, i}) style.underline_color = color;
      h.style = style;
      highlights.push_back(std::move(h));
    }
    // Non-empty links of one line never share a first character, so the order is total.
    std::sort(highlights.begin(), highlights.end(),
              [](const TextHighlight& a, const TextHighlight& b) { return a.char_indices[0] < b.char_indices[0]; });
    if (i >= states.size()) continue;
    auto state = states[i]->borrow_mut();
    for (auto& h : highlights) state->highlights.push_back(std::move(h));
  }
  return element;
}

}  // namespace kivoui::elements
