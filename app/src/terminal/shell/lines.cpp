/*
 * Cuts text into views of the caller's buffer, which must outlive the result; empty lines are
 * kept.
 */
#include "terminal/shell/lines.h"

namespace kivo::terminal::shell {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    // A last line without "\n" keeps its "\r".
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace kivo::terminal::shell
