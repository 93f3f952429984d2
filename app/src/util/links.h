// Addresses of the product's public web pages that more than one view links to.
#pragma once

#include <string>
#include <string_view>

namespace kivo::util::links {

// The public issue tracker; every link to it starts here.
inline constexpr std::string_view issue_tracker_url = "https://kivo.dev/issues";

// The tracker's page for choosing what kind of issue to file.
inline constexpr std::string_view new_issue_chooser_url = "https://kivo.dev/issues/new/choose";
static_assert(new_issue_chooser_url.starts_with(issue_tracker_url));

// The product documentation's site; pages are linked by their path on it.
inline constexpr std::string_view docs_origin = "https://docs.kivo.dev";

// The tracker's bug-report form, labelled "Bug".
inline std::string bug_report_url() {
  return std::string(issue_tracker_url) + "/new?assignees=&labels=Bug&projects=&template=01_bug_report.yml";
}

}  // namespace kivo::util::links
