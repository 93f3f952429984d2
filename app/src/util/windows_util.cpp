#include "util/windows_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "log.h"

namespace kivo::util {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::filesystem::path> path_directories(std::string_view path_value) {
  std::vector<std::filesystem::path> dirs;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    auto end = path_value.find(':', start);
    if (end == std::string_view::npos) end = path_value.size();
    std::string dir(path_value.substr(start, end - start));
    if (!dir.empty() && seen.insert(dir).second) dirs.emplace_back(dir);
    start = end + 1;
  }
  return dirs;
}

std::optional<std::filesystem::path> find_executable(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path path(name);
    if (is_executable_file(path)) return path;
    return std::nullopt;
  }
  const char* path_value = std::getenv("PATH");
  for (const auto& dir : path_directories(path_value ? path_value : "")) {
    auto candidate = dir / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> current_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe;
}

namespace windows {

std::optional<std::filesystem::path> pwsh_path() {
  if (auto found = find_executable("pwsh")) return found;
  log::get("kivo::util::windows")->warn("Failed to find pwsh.exe on system");
  return std::nullopt;
}

std::optional<std::filesystem::path> windows_powershell_path() { return std::nullopt; }

std::optional<std::filesystem::path> wsl_path() { return std::nullopt; }

bool is_avp_process_running() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string process;
    if (std::getline(comm, process) && process.find("avp") != std::string::npos) return true;
  }
  return false;
}

std::expected<std::filesystem::path, std::string> install_dir() {
  auto exe = current_executable();
  if (!exe) return std::unexpected(exe.error());
  if (!exe->has_parent_path()) return std::unexpected(std::string("Unable to get install dir"));
  return exe->parent_path();
}

}  // namespace windows
}  // namespace kivo::util
