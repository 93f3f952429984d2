/*
 * Describes a typed word by building the line as if typing had stopped at that word, asking for
 * suggestions on it, and looking for one that equals the word. `describe_token_at` finds the word
 * at a position and hands it to `describe_token`, which goes through `suggestions_for_line` to the
 * session's names. A command word needs a name the session knows, while a later word is described
 * by its shape alone. Positions are byte offsets and are moved back to character starts before
 * text is cut.
 */
#include "terminal/input/describe.h"

#include <algorithm>

#include "terminal/model/session/session_info.h"
#include "text/utf8.h"

namespace kivo::terminal::input {

using simple_parser::Span;

namespace {

constexpr std::size_t max_command_suggestions = 200;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Moves `at` back to the first byte of the UTF-8 character it falls in, so a cut never splits one.
// In "é" (two bytes) offset 1 becomes 0, while offset 2, the end of the text, stays.
std::size_t floor_boundary(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string_view trim_separators(std::string_view text, const PathSeparators& separators) {
  // Takes off a whole run of separators: "src//" gives "src", and "/" gives an empty view.
  while (!text.empty() && std::find(separators.all.begin(), separators.all.end(), text.back()) != separators.all.end()) {
    text.remove_suffix(1);
  }
  return text;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Suggestion suggestion(std::string text, SuggestionType type) {
  Suggestion s;
  s.text = std::move(text);
  s.type = static_cast<std::uint8_t>(type);
  return s;
}

// The suggestions this program can make without command signatures: the session's command names
// for a command word, and a later word's own shape (an option, a variable or an argument).
// `exact_only`: a description asks only whether a name matches exactly; no list of names is made.
SuggestionResult session_suggestions(std::string_view line, const CompletionSessionContext& context, bool exact_only) {
  SuggestionResult result;
  // Until a word is found, the replacement is the empty span at the end of the line.
  result.replacement = Span(line.size(), line.size());
  const auto command = simple_parser::parse_command_at(line, context.is_powershell, line.size());
  if (!command || command->words.empty() || command->has_trailing_whitespace) return result;
  const auto& word = command->words.back();
  result.replacement = word.span;
  if (command->words.size() > 1) {
    const std::string& text = word.item;
    // A lone "-" is an argument, since an option needs at least one more character. "-l" is an
    // option, "$HOME" a variable and "src" an argument.
    const SuggestionType type = text.size() > 1 && text.starts_with('-') ? SuggestionType::Option
                                : text.starts_with('$')                  ? SuggestionType::Variable
                                                                         : SuggestionType::Argument;
    result.suggestions.push_back(suggestion(text, type));
    return result;
  }
  const bool case_insensitive =
      context.session && context.session->command_case_sensitivity() ==
                             model::session::CommandCaseSensitivity::CaseInsensitive;
  // The exact name goes in first and is skipped in the loop below, so it appears once. It may come
  // from the PATH check alone, which `command_names_starting_with` does not cover.
  if (context.knows_command(word.item)) result.suggestions.push_back(suggestion(word.item, SuggestionType::Command));
  if (!exact_only) {
    for (auto& name : context.command_names_starting_with(word.item, max_command_suggestions)) {
      if (name != word.item) result.suggestions.push_back(suggestion(std::move(name), SuggestionType::Command));
    }
  }
  for (auto& s : result.suggestions) s.case_insensitive = case_insensitive;
  return result;
}

}  // namespace

std::string_view suggestion_type_label(std::uint8_t type) {
  switch (type) {
    case 2: return "Command";
    case 3: return "Variable";
    case 4: return "Argument";
    case 5: return "Subcommand";
    default: return "Option";
  }
}

PathSeparators path_separators(const CompletionSessionContext& context) {
  if (context.is_powershell) return {{'/', '\\'}, '\\'};
  return {{'/'}, '/'};
}

std::optional<SuggestionResult> suggestions_for_line(const SuggestionRequest& request) {
  if (!request.context) return std::nullopt;
  const std::string_view line = std::string_view(request.line).substr(0, floor_boundary(request.line, request.cursor));
  if (std::all_of(line.begin(), line.end(), is_space)) return std::nullopt;
  // The last option byte set: a description, which only an exact or unique-option match serves.
  return session_suggestions(line, *request.context, request.options[3] == 1);
}

std::optional<TokenDescription> describe_token(const simple_parser::Spanned<std::string>& word, std::string_view text,
                                               Span command_span, const CompletionSessionContext& context) {
  // The separators depend on the shell, so a trailing backslash is dropped from a PowerShell word
  // and kept in any other.
  const PathSeparators separators = path_separators(context);
  const bool ends_with_separator =
      !word.item.empty() &&
      std::find(separators.all.begin(), separators.all.end(), word.item.back()) != separators.all.end();
  std::uint64_t end = word.span.end;
  // Leaves one trailing separator out of the line: in "cd src/" the word spans 3-7, `end` becomes
  // 6 and the line asked about is "cd src". Both sides are trimmed again before they are compared.
  if (ends_with_separator && end > command_span.start) --end;
  const std::size_t begin = floor_boundary(text, command_span.start);
  // Keeps `stop` from falling before `begin`, as the unsigned length below would otherwise wrap
  // around.
  const std::size_t stop = std::max(begin, floor_boundary(text, end));
  SuggestionRequest request;
  request.line = std::string(text.substr(begin, stop - begin));
  request.cursor = request.line.size();
  request.context = &context;
  request.options = {0, 0, 0, 1};
  const auto result = suggestions_for_line(request);
  if (!result) return std::nullopt;

  const std::string_view typed = trim_separators(word.item, separators);
  std::optional<TokenDescription> candidate;
  std::size_t candidates = 0;
  for (const auto& s : result->suggestions) {
    const std::string_view offered = trim_separators(s.use_text ? s.text : s.alternative_text, separators);
    const bool command_or_option = s.type == 2 || s.type < 2 || s.type > 5;
    // Case is ignored only for commands and options, and only when the suggestion allows it;
    // variables, arguments and subcommands must match exactly.
    const bool matches = command_or_option && s.case_insensitive ? equal_ignoring_case(offered, typed) : offered == typed;
    if (matches) {
      // A command is reported under the suggestion's own spelling, other words as they were typed.
      // The first match wins.
      return TokenDescription{s.type == 2 ? s.text : word.item, word.span, s.description, s.type, s.case_insensitive};
    }
    if (s.type == 1 && offered.starts_with(typed)) {
      ++candidates;
      candidate = TokenDescription{s.text, word.span, s.description, s.type, s.case_insensitive};
    }
  }
  // A prefix names an option only when it fits exactly one; with two candidates the word stays
  // undescribed.
  if (candidates == 1) return candidate;
  return std::nullopt;
}

std::optional<TokenDescription> describe_token_at(const CompletionSessionContext& context, std::string_view text,
                                                  std::uint64_t position) {
  const auto command = simple_parser::parse_command_at(text, context.is_powershell, position);
  if (!command) return std::nullopt;
  for (const auto& word : command->words) {
    // The span of the whole command goes along, so the line asked about starts at this command and
    // not at an earlier one in the text.
    if (word.span.contains(position)) return describe_token(word, text, command->span(), context);
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::input
