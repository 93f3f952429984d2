// A temporary file that holds one bootstrap script for the shell to source.
//
// Created exclusively, mode 0600, with a random name in the temporary folder; deleted when the
// object is dropped (the controller keeps it until the shell reports it bootstrapped).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::writeable_pty {

class BootstrapFile {
 public:
  // nullopt (logged) when the file cannot be made; the caller types the script in instead.
  static std::optional<BootstrapFile> create(std::string_view script, ShellType shell,
                                             const std::filesystem::path& directory = std::filesystem::temp_directory_path());
  BootstrapFile(BootstrapFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  BootstrapFile& operator=(BootstrapFile&& other) noexcept;
  ~BootstrapFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit BootstrapFile(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();
  std::filesystem::path path_;
};

// The PowerShell script installed beside the executable, when present.
std::optional<std::filesystem::path> installed_script_path(ShellType shell);

}  // namespace kivo::terminal::writeable_pty
