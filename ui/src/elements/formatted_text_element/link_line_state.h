// Live links of one formatted-text line, for views that handle the click themselves.
#pragma once

#include <memory>
#include <vector>

#include "elements/formatted_text_element/formatted_text_element.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

// The state of one line whose links show a pointing hand and, when clicked, dispatch
// `make_action(url)` as a typed action of the view under the click. `keep_alive` lives as long
// as the handlers do. Map it over the lines of a text to get the element's line states.
template <class MakeAction>
SharedLineState link_line_state(const std::vector<LinkRange>& links, std::shared_ptr<const void> keep_alive,
                                MakeAction make_action) {
  FormattedTextLineState state;
  for (const LinkRange& link : links) {
    state.hoverable_ranges.push_back(
        {[](bool, EventContext&, const AppContext&) {}, MouseStateHandle(), link.start, link.end, CursorShape::PointingHand});
    state.clickable_ranges.push_back(
        {[url = link.url, keep_alive, make_action](const event::ModifiersState&, EventContext& ctx, const AppContext&) {
           (void)keep_alive;
           ctx.dispatch_typed_action(make_action(url));
         },
         link.start, link.end});
  }
  return make_line_state(std::move(state));
}

}  // namespace kivoui::elements
