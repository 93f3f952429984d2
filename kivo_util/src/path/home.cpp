/*
 * Finds the home folder and converts paths between their full form and the "~" form. Expansion
 * looks the folder up itself through home_dir, while stripping takes it from the caller and so
 * stays pure text work.
 */
#include "path/home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kivo::path {

std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no size, so a fixed one is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // The strings of the entry live in the buffer, so it must outlast the copy made below. A user
  // without an entry gives 0 with a null result, hence the second test.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  if (!found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
  return std::string(found->pw_dir);
}

std::string strip_home(std::string_view path, std::optional<std::string_view> home) {
  if (!home || home->empty() || !path.starts_with(*home)) return std::string(path);
  std::string_view rest = path.substr(home->size());
  if (rest.empty()) return "~";
  if (rest.front() == '\\' || rest.front() == '/') return "~" + std::string(rest);
  return std::string(path);
}

std::string expand_tilde(std::string path) {
  if (path != "~" && !path.starts_with("~/")) return path;
  auto home = home_dir();
  if (!home) return path;
  std::string expanded = *home;
  // The rest keeps its own separator; a home ending in one ("/") does not double it.
  std::string_view rest = std::string_view(path).substr(1);
  if (expanded.ends_with('/') && rest.starts_with('/')) rest.remove_prefix(1);
  return expanded + std::string(rest);
}

}  // namespace kivo::path
