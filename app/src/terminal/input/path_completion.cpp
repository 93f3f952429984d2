/*
 * Finds where the last word of a command line begins, and lists the folder entries that could
 * complete such a word. path_candidates removes the word's escapes to search the disk and escapes
 * the names it finds, so a result can replace the word as typed. A folder that can't be read gives
 * an empty or shorter list, not an error.
 */
#include "terminal/input/path_completion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace kivo::terminal::input {

namespace fs = std::filesystem;

namespace {

// Characters a POSIX shell would read as syntax inside a word.
constexpr std::string_view special = " \t\n'\"\\$`&|;<>()*?[]{}!#";

std::string escaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string unescaped(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && i + 1 < word.size()) ++i;
    out += word[i];
  }
  return out;
}

}  // namespace

std::vector<PathCandidate> path_candidates(std::string_view word, const std::string& directory,
                                           const std::string& home) {
  // A quoted word is left alone: its escapes differ.
  if (word.find_first_of("'\"") != std::string_view::npos) return {};
  const std::size_t slash = word.rfind('/');
  const std::string_view typed_dir = slash == std::string_view::npos ? std::string_view{} : word.substr(0, slash + 1);
  const std::string prefix = unescaped(slash == std::string_view::npos ? word : word.substr(slash + 1));
  std::string dir = unescaped(typed_dir);
  if (dir.starts_with("~/")) {
    if (home.empty()) return {};
    dir = home + dir.substr(1);
  }
  fs::path base = dir.empty() ? fs::path(directory) : fs::path(dir);
  if (!dir.empty() && base.is_relative()) base = fs::path(directory) / base;
  if (base.empty()) return {};

  std::vector<PathCandidate> matches;
  std::error_code error;
  // The error-code forms end the loop on a failure and keep the matches found so far, where a
  // range-based for would throw.
  for (fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, error), end; !error && it != end;
       it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    if (name.starts_with('.') && !prefix.starts_with('.')) continue;
    // Kept apart from `error`, so that an entry whose kind can't be read counts as a non-directory
    // and doesn't end the walk.
    std::error_code kind_error;
    const bool directory_entry = it->is_directory(kind_error);
    matches.push_back({std::string(typed_dir) + escaped(name) + (directory_entry ? "/" : ""), directory_entry});
    // A directory of many thousands of entries is not walked to its end for one key.
    if (matches.size() > 10000) break;
  }
  return matches;
}

std::size_t last_word_start(std::string_view text) {
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\\') {
      ++i;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      start = i + 1;
    }
  }
  return std::min(start, text.size());
}

}  // namespace kivo::terminal::input
