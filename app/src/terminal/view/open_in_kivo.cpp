/*
 * Parses a command line into simple commands and walks them in order, returning the path of the
 * first Markdown argument found on disk. Words holding a substitution are never evaluated: as a
 * program name they rule out the command, as an argument they are passed over.
 */
#include "terminal/view/open_in_kivo.h"

#include <array>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "terminal/input/simple_parser.h"
#include "util/markdown_file.h"

namespace kivo::terminal::view {

namespace {

namespace parser = input::simple_parser;

constexpr std::array<std::string_view, 4> file_showing_commands{"cat", "glow", "less", "open"};

// A word the shell passes on as it stands: no substitution decides its text.
bool is_plain(const parser::Node& node) {
  // Checks nested parts too, since a substitution may sit inside an otherwise literal word.
  if (node.is_substitution()) return false;
  return std::all_of(node.parts.begin(), node.parts.end(), is_plain);
}

}  // namespace

std::optional<std::string> markdown_file_in_command(std::string_view command,
                                                    const std::optional<std::string>& working_directory,
                                                    bool backtick_escapes) {
  for (const parser::SimpleCommand& simple : parser::parse(command, backtick_escapes)) {
    // The words after leading NAME=value assignments; the first is the command's name.
    std::size_t name = 0;
    // Exactly one '=' marks an assignment: in "LANG=C cat notes.md" name stops at 1, on "cat".
    while (name < simple.words.size() && is_plain(simple.words[name])) {
      const std::string word = simple.words[name].display_text();
      if (std::count(word.begin(), word.end(), '=') != 1) break;
      ++name;
    }
    if (name >= simple.words.size() || !is_plain(simple.words[name])) continue;
    const std::string program = simple.words[name].display_text();
    // The name must match exactly, so "/bin/cat" is not taken for "cat".
    if (std::find(file_showing_commands.begin(), file_showing_commands.end(), program) == file_showing_commands.end()) {
      continue;
    }
    for (std::size_t i = name + 1; i < simple.words.size(); ++i) {
      if (!is_plain(simple.words[i])) continue;
      const std::filesystem::path argument(simple.words[i].display_text());
      if (argument.empty() || !util::is_markdown_file(argument)) continue;
      // Joining with an absolute argument discards the working directory, so absolute names need
      // no case of their own.
      const std::filesystem::path candidate =
          working_directory ? std::filesystem::path(*working_directory) / argument : argument;
      // With an error code, a failed lookup counts as not found instead of throwing.
      std::error_code error;
      if (std::filesystem::exists(candidate, error)) return candidate.string();
    }
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::view
