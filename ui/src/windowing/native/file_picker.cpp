/*
 * Turns the picker options into zenity's command line, runs it as a child process and splits its
 * standard output into paths. `run_file_picker` holds its calling thread until the dialog ends.
 */
#include "windowing/native/file_picker.h"

#include <sys/wait.h>
#include <unistd.h>

#include "blocking/command.h"
#include "log.h"
#include "text/utf8.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::delegate"); }

struct TypeRow {
  const char* name;
  std::vector<std::string> extensions;
};

TypeRow row(platform::FileType type) {
  switch (type) {
    case platform::FileType::Image: return {"Image", {"png", "jpg", "jpeg"}};
    case platform::FileType::Yaml: return {"Yaml", {"yaml"}};
    case platform::FileType::Markdown: return {"Markdown", {"md"}};
  }
  return {"", {}};
}


}  // namespace

// Types without extensions add nothing to match, so when no type brings one there is no filter at
// all and the dialog shows every file.
std::optional<FileFilter> file_picker_filter(const std::vector<platform::FileType>& types) {
  FileFilter filter;
  for (platform::FileType type : types) {
    TypeRow r = row(type);
    if (!filter.name.empty()) filter.name += ", ";
    filter.name += r.name;
    filter.extensions.insert(filter.extensions.end(), r.extensions.begin(), r.extensions.end());
  }
  if (filter.extensions.empty()) return std::nullopt;
  return filter;
}

std::vector<std::string> file_picker_arguments(const platform::FilePickerOptions& options) {
  // The newline separator is the one `run_file_picker` splits the output on.
  std::vector<std::string> args{"--file-selection", "--separator=\n"};
  if (options.pick_directories) {
    args.insert(args.end(), {"--directory", "--title=Choose directory..."});
    // Directories return early: neither `allow_multiple` nor the file types apply to them.
    return args;
  }
  args.emplace_back("--title=Choose file...");
  if (options.allow_multiple) args.emplace_back("--multiple");
  if (auto filter = file_picker_filter(options.file_types)) {
    std::string patterns;
    // Image and Yaml together give "--file-filter=Image, Yaml | *.png *.jpg *.jpeg *.yaml".
    for (const auto& e : filter->extensions) patterns += (patterns.empty() ? "*." : " *.") + e;
    args.push_back("--file-filter=" + filter->name + " | " + patterns);
  }
  return args;
}

std::vector<std::string> run_file_picker(const platform::FilePickerOptions& options) {
  const char* what = options.pick_directories ? "single directory"
                     : options.allow_multiple ? "multiple files"
                                              : "single file";
  command::blocking::Command command("zenity");
  for (auto& a : file_picker_arguments(options)) command.arg(std::move(a));
  command.stdin_mode = command::blocking::Stdio::null;
  command.stdout_mode = command::blocking::Stdio::piped;
  command.stderr_mode = command::blocking::Stdio::null;
  auto child = command::blocking::spawn_in_job(command);
  if (!child) {
    logger()->error("unable to show file picker dialog for {}: {}", what, child.error().message());
    return {};
  }
  // The pipe is read before the child is waited for: a child blocked on a full pipe would never
  // exit, and `wait` would never return.
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(child->stdout_fd(), buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  auto status = child->wait();
  if (!status || !WIFEXITED(*status)) {
    logger()->error("unable to show file picker dialog for {}: the dialog did not finish", what);
    return {};
  }
  // Status 1 is a cancelled dialog.
  if (WEXITSTATUS(*status) != 0) return {};
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < out.size()) {
    // Each round takes one line: "/a\n/b\n" gives "/a" from 0 to 2 and "/b" from 3 to 5, then
    // `start` is 6, the size, and the loop ends. A last line without a newline runs to the end of
    // the output.
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string path = out.substr(start, end - start);
    // Empty lines and paths that are not valid UTF-8 are left out without a log entry.
    if (!path.empty() && kivo::text::is_valid_utf8(path)) paths.push_back(std::move(path));
    start = end + 1;
  }
  return paths;
}

}  // namespace kivoui::windowing::native
