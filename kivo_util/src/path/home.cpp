#include "path/home.h"

#include <cstdlib>

namespace kivo::path {

std::string strip_home(std::string_view path, std::optional<std::string_view> home) {
  if (!home || !path.starts_with(*home)) return std::string(path);
  std::string_view rest = path.substr(home->size());
  if (rest.empty()) return "~";
  if (rest.front() == '\\' || rest.front() == '/') return "~" + std::string(rest);
  return std::string(path);
}

std::string expand_tilde(std::string path) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] == '\0') return path;
  if (path != "~" && !path.starts_with("~/")) return path;
  std::string expanded = home;
  // The rest keeps its own separator; a home ending in one ("/") does not double it.
  std::string_view rest = std::string_view(path).substr(1);
  if (expanded.ends_with('/') && rest.starts_with('/')) rest.remove_prefix(1);
  return expanded + std::string(rest);
}

}  // namespace kivo::path
