// The two small pieces of the changelog presentation: a section header of the changelog view
// (an icon, then the heading) and the "Read all changelogs" link of the "What's New?" section.
// Both are pure builders; the caller keeps the link's mouse state across frames.
#pragma once

#include <string>
#include <string_view>

#include "elements/element.h"
#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"
#include "util/links.h"

namespace kivo::resource_center {

inline constexpr std::string_view kReadAllChangelogsLabel = "Read all changelogs";
inline constexpr std::string_view kChangelogPath = "/getting-started/changelog";

// The heading at size 16 in the main text colour at 60 % of its alpha, 8 to the right of the
// icon (which the header takes), with margins 12 top, 16 left, 4 bottom and 16 right.
kivoui::elements::ElementPtr changelog_section_header(std::string title, kivoui::elements::ElementPtr icon,
                                                      const kivo_core::ui::builder::UiBuilder& ui);

// The link, label size 14, to the documentation's changelog page on `docs_origin`; it opens in
// the browser when clicked.
kivoui::elements::ElementPtr read_all_changelogs_link(kivoui::elements::MouseStateHandle link_state,
                                                      const kivo_core::ui::builder::UiBuilder& ui,
                                                      std::string_view docs_origin = util::links::docs_origin);

}  // namespace kivo::resource_center
