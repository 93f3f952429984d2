// File references as compilers, test runners, tracebacks and source views print them: a path
// followed by a line and maybe a column ("src/main.rs:12:5", "Program.cs(10,3)",
// "File \"x.py\", line 3, in f" without its tail, "page.md#L5:6").
//
// Pure text work, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::path {

struct FileLocation {
  std::string path;
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> column;  // only together with a line
  friend bool operator==(const FileLocation&, const FileLocation&) = default;
};

// Tries each of the known position forms against the whole text, in a fixed order; a form
// applies when its first occurrence ends the text, and the last one that applies decides. A line
// or column too large for 64 bits drops the position but still cuts the path.
FileLocation parse_file_location(std::string_view text);

}  // namespace kivo::path
