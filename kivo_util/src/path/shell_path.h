// Paths as shells report them, turned into host paths.
//
// Git Bash (MSYS2 inside a Git for Windows installation) prints /c/Users/me or /usr/bin; a WSL
// distribution prints /home/me or /mnt/c/Users/me. The conversions here are pure text work that
// gives the Windows host path those shells mean, and locate the Git installation behind Git
// Bash. They never fail on any input other than through their error values.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "path/components.h"

namespace kivo::path {

struct ShellPath {
  std::string text;
  Flavour flavour;
};

enum class MsysPathError { NotUnixPath, NotAbsolute, NotInAnyDrive, Conversion };
enum class WslPathError { NotUnixPath, NotAbsolute, Conversion };

std::string_view display_text(MsysPathError error);
std::string_view display_text(WslPathError error);

// A Git Bash path as a host path, with `msys_root` the Git installation folder.
std::expected<std::string, MsysPathError> msys_path_to_host(const ShellPath& path,
                                                            std::string_view msys_root);

// A WSL path as a host path of the given distribution.
std::expected<std::string, WslPathError> wsl_path_to_host(const ShellPath& path,
                                                          std::string_view distribution);

// Whether the text (read as a Windows path) begins with a UNC share, plain or verbatim.
bool is_unc_path(std::string_view text);

// The Git for Windows folder of a shell executable three levels below it
// (C:\Program Files\Git\usr\bin\bash.exe gives C:\Program Files\Git); else the folder of
// %PROGRAMFILES% (or C:\Program Files) joined with "Git".
std::string git_root(std::string_view shell_executable);

// Redirects ...\Git\bin\bash.exe to ...\Git\usr\bin\bash.exe; other paths stay as they are.
void to_usr_bin_bash(std::string& path);
bool is_usr_bin_bash(std::string_view path);

}  // namespace kivo::path
