// The matcher of find in a terminal session, compiled from the find bar's query.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace kivo::terminal::find {

struct FindQuery {
  std::string text;
  bool regex = false;
  bool case_sensitive = false;
};

// Literal text matches as written; a regular expression in RE2's syntax, where \b is the ASCII
// word boundary already. Case-insensitive unless asked. The error is RE2's message.
std::expected<std::unique_ptr<re2::RE2>, std::string> compile_matcher(const FindQuery& query);

}  // namespace kivo::terminal::find
