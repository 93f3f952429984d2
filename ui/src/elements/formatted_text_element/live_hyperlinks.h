// The builder step that makes a formatted text element's hyperlinks live.
#pragma once

#include "elements/formatted_text_element/formatted_text_element.h"

namespace kivoui::elements {

// Replaces the element's line states with one per line: every link gets its own pointer region
// (pointing hand) and a click that opens its URL through the platform, and is drawn in the
// element's hyperlink colour; the link the highlighted-hyperlink handle names is also underlined.
FormattedTextElement with_live_hyperlinks(FormattedTextElement element);

}  // namespace kivoui::elements
