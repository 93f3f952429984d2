// Reading a typed command line the way a shell would, as far as the terminal needs it: words by
// the quoting rules, and where each simple command's command word is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::shell {

// Words by POSIX quoting: '...' literal, "..." with \ escaping \ " $ ` and newline, \x outside
// quotes. nullopt when a quote is left open or the text ends in a lone backslash.
std::optional<std::vector<std::string>> split_posix_words(std::string_view text);

// Whether `text` ends inside a quote left open or right after a lone escape character (the
// backslash; PowerShell's backtick), so that what is typed next is taken literally.
bool ends_quoted(std::string_view text, ShellType shell);

struct CommandWord {
  std::string text;     // quoting removed
  std::size_t begin;    // byte range of the word in the typed text
  std::size_t end;
};

// The command word of each simple command, in order. Commands are separated by ; & | && || and
// line breaks; quoting follows the shell (PowerShell: '...' literal, "..." and bare text with `
// as the escape; the others: POSIX). Leading NAME=value assignments are not command words.
// An unterminated quote ends the text.
std::vector<CommandWord> command_words(std::string_view text, ShellType shell);

}  // namespace kivo::terminal::shell
