// Replacing a file's whole content so that a reader, or a process killed mid-write, sees the old
// or the new content and never a torn file: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed. The writer holds a
// lock on its temporary file until the rename, which tells a killed writer's leftover from a live
// writer's file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kivoui_extras::platform {

// What a write does to the permission bits of a file that exists.
enum class ExistingMode {
  keep,   // the user's choice stands
  reset,  // back to `mode`: files whose privacy does not depend on the user
};

// A symbolic link at `path` (a dotfiles manager's) stays: the file at the end of its chain is
// replaced, the temporary file beside that one. Creates missing parent folders (with
// `folder_mode`) and writes `content` with file `mode` (for an existing file, as `existing` says).
// Gives the status of the file now in place.
std::expected<struct stat, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view content, mode_t mode,
                                                           mode_t folder_mode = 0755,
                                                           ExistingMode existing = ExistingMode::keep);

// Removes the temporary files of writes to `path` (beside the file a link there leads to) whose
// writer is gone (killed mid-write): only regular files of this user named as this module names
// them for `path`, and only those that no writer holds. Gives how many were removed.
std::size_t remove_abandoned_temporaries(const std::filesystem::path& path);

}  // namespace kivoui_extras::platform
