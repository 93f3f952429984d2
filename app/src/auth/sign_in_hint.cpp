/*
 * Appends the three fragments of a help hint to text the caller has already begun.
 */
#include "auth/sign_in_hint.h"

#include <string>

namespace kivo::auth {

void append_sign_in_troubleshooting_hint(kivoui::elements::FormattedTextInline& fragments, std::string_view docs_origin) {
  using kivoui::elements::FormattedTextFragment;
  // The leading space separates the hint from the message before it.
  fragments.push_back(FormattedTextFragment::plain(" Not the first time? See our "));
  // The path starts with a slash, so `docs_origin` should not end with one.
  fragments.push_back(FormattedTextFragment::hyperlink("troubleshooting docs",
                                                       std::string(docs_origin) + "/help/troubleshooting-login-issues"));
  fragments.push_back(FormattedTextFragment::plain("."));
}

}  // namespace kivo::auth
