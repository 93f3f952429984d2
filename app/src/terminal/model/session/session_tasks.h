// Background tasks the terminal view starts for a session. Each blocks its calling thread (a
// background executor thread) until done; results go back to the UI thread through the caller.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model::session {

// Makes sure the session's executable names are loaded: the first caller runs the load, every
// other caller (concurrent or later) waits for that same load. The load never runs twice.
void ensure_executable_names_loaded(const std::shared_ptr<const Session>& session);

struct AliasExpansion {
  std::string expansion;  // the alias's value
  std::size_t begin;      // byte range of the alias word in the typed command
  std::size_t end;
  bool operator==(const AliasExpansion&) const = default;
};

// The first command word of `command` that is an alias whose value does not start with the
// alias's own name (such as ls='ls --color', which would expand forever).
std::optional<AliasExpansion> find_alias_expansion(std::string_view command, const Session& session);

// The expansion of the command word that ends `command` (the word just typed): one of the
// session's abbreviations always; one of its aliases only when `expand_aliases`, and not one that
// starts with its own name.
std::optional<AliasExpansion> expansion_of_last_command_word(std::string_view command, const Session& session,
                                                             bool expand_aliases);

}  // namespace kivo::terminal::model::session
