/*
 * Turns the raw bytes of a shell's history file into a list of commands in file order. The bytes
 * are made valid UTF-8 before the lines are parsed, and for zsh its byte encoding is undone before
 * that. The zsh and fish formats have their own parsers, which restore line breaks inside a
 * command; for Bash and PowerShell a non-empty line is one command, apart from Bash lines starting
 * with #.
 */
#include "terminal/shell/history_file.h"

#include <cstdint>

#include "terminal/shell/lines.h"

namespace kivo::terminal {

namespace {

std::string unmetafy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0x83) {
      // A marker at the very end has no byte to decode and is dropped.
      if (++i == bytes.size()) break;
      // For example, the stored pair 0x83 0xA3 gives back the single byte 0x83.
      out += static_cast<char>(bytes[i] ^ 0x20);
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// Drops zsh's extended-history prefix ": <start>:<elapsed>;".
std::string_view without_extended_prefix(std::string_view line) {
  // From ": 1700000000:0;ls" this leaves "ls". A line that departs from the pattern at any point
  // is returned whole, so plain history lines pass through unchanged.
  if (line.size() < 2 || line[0] != ':') return line;
  std::size_t i = 1;
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  if (!is_space(line[i])) return line;
  ++i;
  auto digits = [&] {
    std::size_t from = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // At least one digit is required, so ": :0;ls" keeps its prefix.
    return i > from;
  };
  if (!digits() || i >= line.size() || line[i] != ':') return line;
  ++i;
  if (!digits() || i >= line.size() || line[i] != ';') return line;
  return line.substr(i + 1);
}

std::vector<std::string> parse_zsh(std::string_view bytes) {
  // Decoding has to come first: the markers sit inside multi-byte characters, and a UTF-8 check on
  // the stored form would replace those characters.
  std::string text = to_valid_utf8(unmetafy(bytes));
  std::vector<std::string> commands;
  std::string pending;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    pending += without_extended_prefix(line);
    if (!line.empty() && line.back() == '\\') {
      // The line's last byte is the continuation backslash and ends pending too, because a removed
      // prefix ends in a semicolon. Overwriting it joins "echo a\" and "b" into one command with a
      // line feed between them.
      pending.back() = '\n';
    } else if (!pending.empty()) {
      commands.push_back(std::move(pending));
      // A moved-from string has an unspecified value, so it is cleared before the next command is
      // collected.
      pending.clear();
    }
    start = end + 1;
  }
  // A file that ends inside a continuation loses that unfinished command.
  return commands;
}

std::vector<std::string> parse_fish(std::string_view text) {
  constexpr std::string_view prefix = "- cmd: ";
  std::vector<std::string> commands;
  for (auto line : shell::split_lines(text)) {
    if (!line.starts_with(prefix)) continue;
    line.remove_prefix(prefix.size());
    std::string command;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\') {
        command += line[i];
        continue;
      }
      if (++i == line.size()) break;
      command += line[i] == 'n' ? '\n' : line[i];
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Allowed range of the second byte per lead byte (RFC 3629 table), which rules out
    // overlong forms, surrogates and code points above U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    // Counts the bytes that fit the sequence so far; zero means that c cannot start one.
    std::size_t valid = len ? 1 : 0;
    while (valid < len && i + valid < bytes.size()) {
      const unsigned char next = byte(i + valid);
      const bool ok = valid == 1 ? (next >= lo && next <= hi) : (next & 0xC0) == 0x80;
      if (!ok) break;
      ++valid;
    }
    if (len && valid == len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // The fitting bytes share one replacement and the byte that broke the sequence is read
      // again: E2 82 41 becomes U+FFFD followed by A. Stepping at least one byte keeps the loop
      // moving.
      i += valid ? valid : 1;
    }
  }
  return out;
}

std::vector<std::string> default_history_files(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return {"~/.zsh_history", "~/.zhistory"};
    case ShellType::Bash: return {"~/.bash_history"};
    case ShellType::Fish: return {"~/.local/share/fish/fish_history"};
    case ShellType::PowerShell:
      // PSReadLine's file on Linux lives under the XDG data folder.
      return {"~/.local/share/powershell/PSReadLine/ConsoleHost_history.txt"};
  }
  return {};
}

std::vector<std::string> parse_history_file(ShellType shell, std::string_view bytes) {
  // zsh takes the raw bytes because parse_zsh decodes them before its own UTF-8 conversion.
  if (shell == ShellType::Zsh) return parse_zsh(bytes);
  std::string text = to_valid_utf8(bytes);
  if (shell == ShellType::Fish) return parse_fish(text);
  std::vector<std::string> commands;
  for (auto line : shell::split_lines(text)) {
    if (line.empty()) continue;
    // Bash stores timestamps as lines starting with #; a typed comment line is skipped along with
    // them.
    if (shell == ShellType::Bash && line.starts_with('#')) continue;
    commands.emplace_back(line);
  }
  return commands;
}

}  // namespace kivo::terminal
