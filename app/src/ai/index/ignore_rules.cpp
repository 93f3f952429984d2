/*
 * Turns the lines of an ignore file into regular expressions and tests paths against them. The
 * constructor strips the markers from each line, records them as flags and passes the rest to
 * glob_to_regex; match then makes the path relative to the file's folder and tries the rules from
 * last to first. A pattern naming a folder does not match the paths inside it, so the caller has
 * to stop at an ignored folder.
 */
#include "ai/index/ignore_rules.h"

#include <re2/re2.h>

namespace kivo::ai::index {

namespace {

std::string_view trim_trailing_spaces(std::string_view line) {
  while (line.ends_with(' ') && !line.ends_with("\\ ")) line.remove_suffix(1);
  return line;
}

// The glob as an anchored regular expression over '/'-separated relative paths.
std::string glob_to_regex(std::string_view glob, bool anchored) {
  std::string out = anchored ? "^" : "^(?:.*/)?";
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
      const bool at_start = i == 0 || glob[i - 1] == '/';
      const bool before_slash = i + 2 < glob.size() && glob[i + 2] == '/';
      if (at_start && before_slash) {
        out += "(?:.*/)?";
        i += 2;
      } else if (at_start && i + 2 == glob.size()) {
        out += ".*";
        i += 1;
      } else {
        out += "[^/]*";
        i += 1;
      }
    } else if (c == '*') {
      out += "[^/]*";
    } else if (c == '?') {
      out += "[^/]";
    } else if (c == '[') {
      // Starting at i + 2 lets a "]" right after the "[" belong to the set, as in "[]a]".
      const auto close = glob.find(']', i + 2);
      if (close == std::string_view::npos) {
        out += "\\[";
        continue;
      }
      std::string set(glob.substr(i + 1, close - i - 1));
      if (!set.empty() && set[0] == '!') set[0] = '^';
      out += "[" + set + "]";
      i = close;
    } else if (c == '\\' && i + 1 < glob.size()) {
      out += RE2::QuoteMeta(std::string(1, glob[++i]));
    } else {
      out += RE2::QuoteMeta(std::string(1, c));
    }
  }
  return out + "$";
}

}  // namespace

IgnoreRules::IgnoreRules(std::filesystem::path directory, std::string_view file_text)
    : directory_(std::move(directory)) {
  std::size_t start = 0;
  while (start <= file_text.size()) {
    auto end = file_text.find('\n', start);
    if (end == std::string_view::npos) end = file_text.size();
    std::string_view line = file_text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_trailing_spaces(line);
    if (line.empty() || line.starts_with('#')) continue;
    Rule rule{nullptr, false, false};
    if (line.starts_with('!')) {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    // The trailing "/" goes before the anchor test: "build/" matches at any depth, while "/build"
    // still has its slash there and is anchored.
    if (line.ends_with('/')) {
      rule.directory_only = true;
      line.remove_suffix(1);
    }
    const bool anchored = line.find('/') != std::string_view::npos;
    if (line.starts_with('/')) line.remove_prefix(1);
    if (line.empty()) continue;
    rule.pattern = std::make_unique<re2::RE2>(glob_to_regex(line, anchored), RE2::Quiet);
    // A pattern that RE2 rejects is dropped, and the other lines still count.
    if (rule.pattern->ok()) rules_.push_back(std::move(rule));
  }
}

// Defined here, where RE2 is a complete type; the header only declares it, and destroying a
// unique_ptr to it needs the full definition.
IgnoreRules::~IgnoreRules() = default;
IgnoreRules::IgnoreRules(IgnoreRules&&) noexcept = default;

IgnoreMatch IgnoreRules::match(const std::filesystem::path& path, bool is_directory) const {
  const std::string relative = path.lexically_relative(directory_).generic_string();
  // After "*.log" and then "!keep.log", the path "keep.log" meets the second rule first and is
  // Included.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->directory_only && !is_directory) continue;
    if (RE2::FullMatch(relative, *rule->pattern)) return rule->negated ? IgnoreMatch::Included : IgnoreMatch::Ignored;
  }
  return IgnoreMatch::None;
}

}  // namespace kivo::ai::index
