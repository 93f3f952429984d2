// Resolves the words around a hovered grid point to a file path that exists, for underlining.
// Runs off the UI thread (it touches the file system); pure apart from the existence checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/indexing.h"

namespace kivo::terminal::view {

using GridPoint = kivo_terminal::model::Point;

// One word around the point: its text and the cell offset of its first character, counted from
// the grid's first cell (row * columns + column).
struct PathCandidate {
  std::string text;
  std::uint64_t start_offset = 0;
};

// What the relative candidates resolve against.
struct PathContext {
  std::optional<std::filesystem::path> working_directory;
  std::optional<std::filesystem::path> home_directory;  // for "~" and "~/..."
  // Whether a resolved path exists; the plain file-system test when empty. Path detection passes
  // one that looks at local file systems only.
  std::function<bool(const std::filesystem::path&)> exists = {};
};

struct ResolvedPath {
  GridPoint start;
  GridPoint end;  // last cell of the path, inclusive
  std::filesystem::path path;
  bool operator==(const ResolvedPath&) const = default;
};

struct PathResolver {
  // The first candidate that names an existing file or directory, trying each as written, then
  // without a diff's "a/" or "b/" prefix, then without a trailing "@" (a link in a listing).
  // `columns` must be at least 1.
  static std::optional<ResolvedPath> resolve(std::uint64_t columns, const std::vector<PathCandidate>& candidates,
                                             const PathContext& context);
};

}  // namespace kivo::terminal::view
