/*
 * Translates Git Bash and WSL paths to Windows host paths and finds the Git folder behind a bash
 * executable. Both conversions split the path into components, pick a host base from the leading
 * ones (installation folder, drive or network share) and append the remainder through append_all.
 * The Git helpers instead read the path as Windows text and match components counted from its end,
 * cutting the original string at a component's end offset. No function here touches the file
 * system; git_root does read the environment.
 */
#include "path/shell_path.h"

#include <cstdlib>
#include <vector>

namespace kivo::path {
namespace {

using Kind = Component::Kind;

// Only a lowercase letter counts, so /mnt/C/x is taken as a folder inside the distribution, not as
// a drive.
bool is_drive_letter(std::string_view name) {
  return name.size() == 1 && name[0] >= 'a' && name[0] <= 'z';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// `base` with the texts of `parts[from..]` appended by the Windows joining rule.
std::string append_all(std::string base, const std::vector<Component>& parts, std::size_t from,
                       Flavour flavour) {
  for (std::size_t i = from; i < parts.size(); ++i) push_windows(base, component_text(parts[i], flavour));
  return base;
}

// The stem of a file name: before its last dot, unless that dot leads; ".." is its own.
std::string_view stem(std::string_view name) {
  if (name == "..") return name;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

bool ends_with_names(const std::vector<Component>& parts, std::initializer_list<std::string_view> names) {
  // This test also keeps the subtraction below from wrapping around for short paths.
  if (parts.size() < names.size()) return false;
  std::size_t i = parts.size() - names.size();
  for (auto name : names) {
    if (!parts[i++].is_name(name)) return false;
  }
  return true;
}

}  // namespace

std::string_view display_text(MsysPathError error) {
  switch (error) {
    case MsysPathError::NotUnixPath: return "Given path was not a UNIX path";
    case MsysPathError::NotAbsolute: return "Given path was not absolute";
    case MsysPathError::NotInAnyDrive: return "Given path was not in any drive";
    case MsysPathError::Conversion: return "Converted path could not be turned into a native path";
  }
  // Reached only for a value outside the enumerators, since each of them returns above.
  return "";
}

std::string_view display_text(WslPathError error) {
  switch (error) {
    case WslPathError::NotUnixPath: return "Given path was not a UNIX path";
    case WslPathError::NotAbsolute: return "Given path was not absolute";
    case WslPathError::Conversion: return "Converted path could not be turned into a native path";
  }
  return "";
}

std::expected<std::string, MsysPathError> msys_path_to_host(const ShellPath& path,
                                                            std::string_view msys_root) {
  auto parts = components(path.text, path.flavour);
  if (path.flavour == Flavour::Windows) {
    // Git Bash reports WSL shares as //wsl$/<distribution>/...: already a host path.
    if (!parts.empty() && parts[0].kind == Kind::Prefix && parts[0].text.size() >= 7 &&
        parts[0].text.starts_with("//wsl$/")) {
      return path.text;
    }
    return std::unexpected(MsysPathError::NotUnixPath);
  }
  if (!parts.empty() && parts[0].is_name("~")) return path.text;  // the shell expands it
  if (parts.empty() || parts[0].kind != Kind::Root) return std::unexpected(MsysPathError::NotAbsolute);
  // A lone "/" is the installation folder itself. Past this line parts[1] exists.
  if (parts.size() == 1) return std::string(msys_root);
  if (parts[1].kind == Kind::Normal) {
    std::string_view name = parts[1].text;
    for (std::string_view mount : {"bin", "cmd", "dev", "etc", "mingw64", "usr"}) {
      // Appending from index 1 keeps the mount name: /usr/bin adds both usr and bin to msys_root.
      if (name == mount) return append_all(std::string(msys_root), parts, 1, path.flavour);
    }
    if (is_drive_letter(name)) return append_all(std::string(name) + ":\\", parts, 2, path.flavour);
    std::string lower = ascii_lower(name);
    // The comparison ignores case but the base keeps the name as written: /wsl$/Ubuntu/home begins
    // as \\wsl$ and gains Ubuntu and home.
    if (lower.size() > 2 && lower.starts_with("wsl")) {
      return append_all("\\\\" + std::string(name), parts, 2, path.flavour);
    }
  }
  return std::unexpected(MsysPathError::NotInAnyDrive);
}

std::expected<std::string, WslPathError> wsl_path_to_host(const ShellPath& path,
                                                          std::string_view distribution) {
  if (path.flavour == Flavour::Windows) return std::unexpected(WslPathError::NotUnixPath);
  auto parts = components(path.text, path.flavour);
  if (parts.empty() || parts[0].kind != Kind::Root) return std::unexpected(WslPathError::NotAbsolute);
  if (parts.size() >= 3 && parts[1].is_name("mnt") && parts[2].kind == Kind::Normal &&
      is_drive_letter(parts[2].text)) {
    return append_all(std::string(parts[2].text) + ":\\", parts, 3, path.flavour);
  }
  return append_all("\\\\WSL$\\" + std::string(distribution), parts, 1, path.flavour);
}

bool is_unc_path(std::string_view text) {
  auto parts = components(text, Flavour::Windows);
  return !parts.empty() && parts[0].kind == Kind::Prefix &&
         (parts[0].prefix == PrefixKind::Unc || parts[0].prefix == PrefixKind::VerbatimUnc);
}

std::string git_root(std::string_view shell_executable) {
  auto parts = components(shell_executable, Flavour::Windows);
  // The fourth component from the end is read below, so at least four are needed.
  bool removable = parts.size() > 3;
  for (std::size_t i = 0; removable && i < 3; ++i) {
    const auto& removed = parts[parts.size() - 1 - i];
    bool drive = removed.kind == Kind::Prefix && removed.prefix == PrefixKind::Disk;
    // A root or a prefix other than a drive among the last three stops the search and leads to the
    // fallback.
    removable = drive || removed.kind == Kind::CurDir || removed.kind == Kind::ParentDir ||
                removed.kind == Kind::Normal;
  }
  if (removable) {
    const auto& last = parts[parts.size() - 4];
    if (last.kind == Kind::Normal && ascii_lower(stem(last.text)) == "git") {
      return std::string(shell_executable.substr(0, last.end));
    }
  }
  const char* program_files = std::getenv("PROGRAMFILES");
  std::string fallback = program_files ? program_files : "C:";
  if (!program_files) push_windows(fallback, "Program Files");
  push_windows(fallback, "Git");
  return fallback;
}

void to_usr_bin_bash(std::string& path) {
  auto parts = components(path, Flavour::Windows);
  if (!ends_with_names(parts, {"Git", "bin", "bash.exe"})) return;
  // Cuts right after Git and rebuilds the tail. The components describe the old text, so they must
  // not be used after this. A second call changes nothing, because the last three names are then
  // usr, bin and bash.exe.
  path.resize(parts[parts.size() - 3].end);
  for (std::string_view part : {"usr", "bin", "bash.exe"}) push_windows(path, part);
}

bool is_usr_bin_bash(std::string_view path) {
  return ends_with_names(components(path, Flavour::Windows), {"Git", "usr", "bin", "bash.exe"});
}

}  // namespace kivo::path
