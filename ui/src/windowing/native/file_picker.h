// The file and folder dialog: zenity, run with an argument vector on a thread of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace kivoui::windowing::native {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
// The display names joined with ", " and the extensions in list order; none without extensions.
std::optional<FileFilter> file_picker_filter(const std::vector<platform::FileType>& types);
std::vector<std::string> file_picker_arguments(const platform::FilePickerOptions& options);
// Runs the dialog and answers the chosen paths (empty when cancelled or failed; failures logged).
std::vector<std::string> run_file_picker(const platform::FilePickerOptions& options);

}  // namespace kivoui::windowing::native
