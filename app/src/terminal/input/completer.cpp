/*
 * Builds the suggestion list for the word before the caret. `complete` decides whether that word
 * is a command name, a path or possibly both, gathers candidates from each source, then sorts,
 * removes repeats and trims. `common_completion_prefix` works out the text that several
 * suggestions share.
 */
#include "terminal/input/completer.h"

#include <algorithm>

#include "prefix/longest_common_prefix.h"
#include "terminal/input/path_completion.h"
#include "terminal/model/session/session_tasks.h"

namespace kivo::terminal::input {

CompletionResults complete(const CompletionRequest& request) {
  const std::string_view prefix = request.prefix;
  const std::size_t begin = last_word_start(prefix);
  const std::string_view word = prefix.substr(begin);
  CompletionResults results;
  // For "git ch" the word starts at 4, so the span is 4 to 6 and "git " stays untouched.
  results.replacement = simple_parser::Span(begin, prefix.size());
  const auto command = simple_parser::parse_command_at(prefix, request.context.is_powershell, prefix.size());
  // "gi" is a command word; "git " is not, because the trailing space has begun the next word. If
  // no command is parsed, the word is treated as a path.
  const bool command_word =
      command && command->words.size() == 1 && !command->has_trailing_whitespace && command->words[0].span.start == begin;
  auto& out = results.suggestions;
  if (command_word) {
    // The session's programs are listed once, by the first Tab that needs them; typing alone
    // never runs the listing.
    if (request.context.session && request.context.session->command_executor()) {
      model::session::ensure_executable_names_loaded(request.context.session);
    }
    for (auto& name : request.context.command_names_starting_with(word, max_suggestions)) {
      out.push_back({std::move(name), command_rank, false});
    }
  }
  // A command word is a path only once it names a folder ("./run", "/usr/bin/e").
  if (!command_word || word.find('/') != std::string_view::npos) {
    // "~/" counts as absolute because it resolves against the home directory. Other words need a
    // known working directory and get no paths without one.
    const bool absolute = word.starts_with('/') || word.starts_with("~/");
    if (absolute || !request.directory.empty()) {
      for (auto& path : path_candidates(word, request.directory, request.home)) {
        out.push_back({std::move(path.word), path_rank, false});
      }
    }
  }
  // Sorting must come first: `unique` drops only neighbouring repeats. Trimming comes last, so
  // when there are too many, paths go before command names.
  std::stable_sort(out.begin(), out.end(), [](const CompletionSuggestion& a, const CompletionSuggestion& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.text < b.text;
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const CompletionSuggestion& a, const CompletionSuggestion& b) { return a.text == b.text; }),
            out.end());
  if (out.size() > max_suggestions) out.resize(max_suggestions);
  return results;
}

std::string common_completion_prefix(const std::vector<std::string_view>& texts) {
  std::vector<prefix::Candidate> candidates;
  candidates.reserve(texts.size());
  for (auto text : texts) candidates.push_back({text, true});
  std::string common(prefix::longest_common_prefix(candidates).value_or(std::string_view{}));
  // "my\ dir" and "my\!x" share "my\": a lone backslash would escape whatever is typed next.
  std::size_t backslashes = 0;
  while (backslashes < common.size() && common[common.size() - 1 - backslashes] == '\\') ++backslashes;
  // An even run is made of complete escaped backslashes and stays; an odd one ends in an
  // unfinished escape, so three become two.
  if (backslashes % 2 == 1) common.pop_back();
  return common;
}

}  // namespace kivo::terminal::input
