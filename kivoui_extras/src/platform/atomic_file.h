// Replacing a file's whole content so that a reader, or a process killed mid-write, sees the old
// or the new content and never a torn file: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed.
#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kivoui_extras::platform {

// Creates missing parent folders (with `folder_mode`) and writes `content` with file `mode`.
// Gives the status of the file now in place.
std::expected<struct stat, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view content, mode_t mode,
                                                           mode_t folder_mode = 0755);

}  // namespace kivoui_extras::platform
