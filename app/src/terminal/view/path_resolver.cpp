/*
 * Tries each candidate word in order and maps the first that exists back to the grid cells it
 * covers. The text is cut as a view, so the cells stripped from its front can be added to the
 * start offset.
 */
#include "terminal/view/path_resolver.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "terminal/grid_renderer/code_points.h"

namespace kivo::terminal::view {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> existing_path(std::string_view text, const PathContext& context) {
  if (text.empty()) return std::nullopt;
  fs::path path;
  if (text == "~" || text.starts_with("~/")) {
    if (!context.home_directory) return std::nullopt;
    // "~" alone leaves an empty remainder and "~/x" leaves "x"; the slash must go, or the
    // remainder would be absolute and replace the home directory.
    path = *context.home_directory / fs::path(text.substr(text.size() > 1 ? 2 : 1));
  } else if (fs::path(text).is_absolute()) {
    path = fs::path(text);
  } else if (context.working_directory) {
    path = *context.working_directory / fs::path(text);
  } else {
    return std::nullopt;
  }
  if (context.exists) {
    if (!context.exists(path)) return std::nullopt;
  } else if (std::error_code error; !fs::exists(path, error)) {
    return std::nullopt;
  }
  // Normalised after the check, by text alone: symbolic links are not followed.
  return path.lexically_normal();
}


GridPoint point_at(std::uint64_t offset, std::uint64_t columns) { return {offset / columns, offset % columns}; }


}  // namespace

std::optional<ResolvedPath> PathResolver::resolve(std::uint64_t columns, const std::vector<PathCandidate>& candidates,
                                                  const PathContext& context) {
  if (columns == 0) columns = 1;
  for (const auto& candidate : candidates) {
    const std::string_view text = candidate.text;
    // (skipped leading cells, resolved part)
    std::optional<std::pair<std::uint64_t, std::string_view>> part;
    std::optional<fs::path> path;
    if ((path = existing_path(text, context))) {
      // The name as written is tried first, so a real directory called "a" wins over the diff
      // prefix.
      part = {0, text};
    } else if ((text.starts_with("a/") || text.starts_with("b/")) && (path = existing_path(text.substr(2), context))) {
      part = {2, text.substr(2)};
    } else if (text.ends_with("@") && (path = existing_path(text.substr(0, text.size() - 1), context))) {
      part = {0, text.substr(0, text.size() - 1)};
    }
    if (!part) continue;
    const std::uint64_t start = candidate.start_offset + part->first;
    // The end is inclusive, so length must be at least 1. In 80 columns, "a/src/x.cc" at offset
    // 158 starts at 160, row 2 column 0, and its 8 cells end at column 7.
    const std::uint64_t length = std::max<std::uint64_t>(grid_renderer::cell_count(part->second), 1);
    return ResolvedPath{point_at(start, columns), point_at(start + length - 1, columns), std::move(*path)};
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::view
