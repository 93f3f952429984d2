// Finding shell programs on this machine.
//
// An executable is an existing regular file (links followed) that the user may execute. The
// Windows-only places of the shells these functions stand for (Windows PowerShell, the WSL
// launcher) do not exist here and answer "none".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::util {

bool is_executable_file(const std::filesystem::path& path);

// The directories of PATH in order, repeats dropped (first kept), empty entries left out.
std::vector<std::filesystem::path> path_directories(std::string_view path_value);

// A name containing "/" is a path and only checked; any other name is looked up in each PATH
// directory, used exactly as given.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// The file of the running program, from /proc/self/exe; fails with the system's reason.
std::expected<std::filesystem::path, std::string> current_executable();

namespace windows {

// PowerShell 7: "pwsh" on PATH.
std::optional<std::filesystem::path> pwsh_path();
// Windows PowerShell and wsl.exe exist only on Windows.
std::optional<std::filesystem::path> windows_powershell_path();
std::optional<std::filesystem::path> wsl_path();

// Whether a running process's name contains "avp" (case-sensitive), read from /proc.
bool is_avp_process_running();

// The folder that holds the running executable.
std::expected<std::filesystem::path, std::string> install_dir();

}  // namespace windows
}  // namespace kivo::util
