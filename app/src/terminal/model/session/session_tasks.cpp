/*
 * Loads a session's executable names once across threads and finds the alias or abbreviation
 * behind a typed command. The expansion functions share the command word parser of the session's
 * shell type and return byte ranges into the typed text, so a caller can replace the word in
 * place.
 */
#include "terminal/model/session/session_tasks.h"

#include "terminal/shell/command_line.h"
#include "terminal/shell/listings.h"

namespace kivo::terminal::model::session {

void ensure_executable_names_loaded(const std::shared_ptr<const Session>& session) {
  auto load = session->claim_executable_names_load();
  // The claiming caller must fulfil the promise before it reaches the wait below, or it would wait
  // for itself. Should the load throw, the promise is destroyed with load, which also releases the
  // other waiters.
  if (load.claimed) {
    shell::load_external_commands(*session);
    load.claimed->set_value();
  }
  load.done.wait();
}

namespace {

std::string_view first_word(std::string_view value) {
  const auto begin = value.find_first_not_of(" \t\n");
  if (begin == std::string_view::npos) return {};
  const auto end = value.find_first_of(" \t\n", begin);
  return value.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

// Tries a shell-style split first, so quoting around the first word is resolved; text that cannot
// be split falls back to the first run of non-blanks.
bool expands_to_itself(const std::string& name, const std::string& value) {
  if (auto words = shell::split_posix_words(value)) return !words->empty() && words->front() == name;
  return first_word(value) == name;
}

// The word's alias expansion, unless the session has no such alias or it names itself.
std::optional<AliasExpansion> alias_of(const shell::CommandWord& word, const Session& session) {
  const auto& aliases = session.info().aliases;
  auto alias = aliases.find(word.text);
  if (alias == aliases.end() || expands_to_itself(alias->first, alias->second)) return std::nullopt;
  return AliasExpansion{alias->second, word.begin, word.end};
}

}  // namespace

std::optional<AliasExpansion> find_alias_expansion(std::string_view command, const Session& session) {
  for (auto& word : shell::command_words(command, session.info().shell.shell_type)) {
    if (auto expansion = alias_of(word, session)) return expansion;
  }
  return std::nullopt;
}

std::optional<AliasExpansion> expansion_of_last_command_word(std::string_view command, const Session& session,
                                                             bool expand_aliases) {
  const auto words = shell::command_words(command, session.info().shell.shell_type);
  // The last word must touch the end of the text: "ls" qualifies, while "ls " has its word end at
  // 2 and size 3, so nothing expands.
  if (words.empty() || words.back().end != command.size()) return std::nullopt;
  const auto& word = words.back();
  if (auto abbreviation = session.info().abbreviations.find(word.text);
      abbreviation != session.info().abbreviations.end()) {
    return AliasExpansion{abbreviation->second, word.begin, word.end};
  }
  if (!expand_aliases) return std::nullopt;
  return alias_of(word, session);
}

}  // namespace kivo::terminal::model::session
