// The hint the sign-in error banner puts after each of its failure messages.
#pragma once

#include <string_view>

#include "elements/formatted_text_element/formatted_text.h"
#include "util/links.h"

namespace kivo::auth {

inline constexpr std::string_view kDocsOrigin = util::links::docs_origin;
inline constexpr std::string_view kSignInWarningIcon = "bundled/svg/warning.svg";

// Appends " Not the first time? See our ", the link "troubleshooting docs" to the sign-in
// troubleshooting page of the documentation site at `docs_origin`, and ".".
void append_sign_in_troubleshooting_hint(kivoui::elements::FormattedTextInline& fragments,
                                         std::string_view docs_origin = kDocsOrigin);

}  // namespace kivo::auth
