/*
 * Scans a command line byte by byte with one word reader shared by two loops. split_words lets the
 * reader run through ; & and |, so a;b is one word, and answers nullopt for unfinished quoting,
 * which is what ends_quoted tests. command_words makes it stop at separators and tracks whether
 * the next word begins a command. The reader advances the caller's index, so both loops resume
 * where the word ended.
 */
#include "terminal/shell/command_line.h"

namespace kivo::terminal::shell {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return c == ';' || c == '&' || c == '|' || c == '\n' || c == '\r'; }

struct Word {
  std::string text;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool quoted = false;  // quoting inside the word keeps "NAME=value" from being an assignment
};

// Reads one word starting at `i` (not blank). `separators` ends it at an unquoted command
// separator too. False when a quote is left open or the text ends in a lone escape.
bool read_word(std::string_view text, std::size_t& i, ShellType shell, bool separators, Word& word) {
  const char escape = shell == ShellType::PowerShell ? '`' : '\\';
  auto ends_word = [&](char c) {
    return is_blank(c) || c == '\n' || c == '\r' || (separators && is_separator(c));
  };
  word.begin = i;
  while (i < text.size() && !ends_word(text[i])) {
    const char c = text[i];
    if (c == escape) {
      // Steps onto the escaped character, which is then taken literally even if it is a blank or a
      // quote.
      if (++i == text.size()) return false;
      word.text += text[i++];
      word.quoted = true;
    } else if (c == '\'') {
      const auto close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      word.text.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
      word.quoted = true;
    } else if (c == '"') {
      word.quoted = true;
      ++i;
      for (;;) {
        if (i == text.size()) return false;
        const char d = text[i];
        if (d == '"') {
          ++i;
          break;
        }
        // In POSIX double quotes a backslash before any other character stays in the word, so
        // "a\d" reads as a\d. PowerShell's backtick is dropped whatever follows it.
        if (d == escape && i + 1 < text.size() &&
            (shell == ShellType::PowerShell || std::string_view("\\\"$`\n").find(text[i + 1]) != std::string_view::npos)) {
          // An escaped line feed joins the two lines, so neither character reaches the word.
          if (text[i + 1] != '\n') word.text += text[i + 1];
          i += 2;
          continue;
        }
        word.text += d;
        ++i;
      }
    } else {
      word.text += c;
      ++i;
    }
  }
  word.end = i;
  return true;
}

bool is_assignment(const Word& word) {
  const auto eq = word.text.find('=');
  // An empty name, as in =x, is no assignment either.
  if (word.quoted || eq == std::string::npos || eq == 0) return false;
  for (std::size_t k = 0; k < eq; ++k) {
    const char c = word.text[k];
    const bool name_char = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (k > 0 && c >= '0' && c <= '9');
    if (!name_char) return false;
  }
  return true;
}

std::optional<std::vector<std::string>> split_words(std::string_view text, ShellType shell) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c) || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    Word word;
    if (!read_word(text, i, shell, false, word)) return std::nullopt;
    words.push_back(std::move(word.text));
  }
  return words;
}

}  // namespace

std::optional<std::vector<std::string>> split_posix_words(std::string_view text) {
  return split_words(text, ShellType::Bash);
}

bool ends_quoted(std::string_view text, ShellType shell) { return !split_words(text, shell).has_value(); }

std::vector<CommandWord> command_words(std::string_view text, ShellType shell) {
  std::vector<CommandWord> out;
  bool at_command_start = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c)) {
      ++i;
    } else if (is_separator(c)) {
      at_command_start = true;
      ++i;
    } else {
      Word word;
      const bool complete = read_word(text, i, shell, true, word);
      // In FOO=1 make the flag stays set after FOO=1, so make is reported, with bytes 6 to 10. For
      // PowerShell such a word counts as the command word itself.
      if (at_command_start && !(shell != ShellType::PowerShell && is_assignment(word))) {
        // The range includes the quotes that the text has lost: 'ls' -l yields ls with bytes 0 to
        // 4, the end being exclusive.
        if (complete) out.push_back({std::move(word.text), word.begin, word.end});
        at_command_start = false;
      }
      if (!complete) break;
    }
  }
  return out;
}

}  // namespace kivo::terminal::shell
