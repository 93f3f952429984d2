// Whether a path names a Markdown file: the extension md or markdown, or, for a name without one,
// README, LICENSE or CHANGELOG (ASCII case ignored throughout).
#pragma once

#include <filesystem>

namespace kivo::util {

bool is_markdown_file(const std::filesystem::path& path);

}  // namespace kivo::util
