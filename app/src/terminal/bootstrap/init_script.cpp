#include "terminal/bootstrap/init_script.h"

#include <map>
#include <mutex>

#include "fatal.h"
#include "terminal/bootstrap/script_assets.h"

namespace kivo::terminal::bootstrap {
namespace {

constexpr std::string_view kPlaceholder = "@@USING_CON_PTY_BOOLEAN@@";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

std::string_view without_byte_order_marks(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string_view fetch(std::string_view path, std::string_view message_prefix) {
  std::optional<std::string_view> bytes = find_script_asset(path);
  if (!bytes) kivo::fatal(std::string(message_prefix) + std::string(path) + " from assets");
  return *bytes;
}

// An included body, with the placeholder filled in, cached per path.
const std::string& included_asset(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::string, std::less<>> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::string text = replace_all(std::string(fetch(path, "failed to retrieve ")), kPlaceholder, kUsingConPty);
    it = cache.emplace(path, std::move(text)).first;
  }
  return it->second;
}

}  // namespace

std::string_view init_shell_script_path(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "bundled/bootstrap/zsh_init_shell.sh";
    case ShellType::Bash: return "bundled/bootstrap/bash_init_shell.sh";
    case ShellType::Fish: return "bundled/bootstrap/fish_init_shell.sh";
    case ShellType::PowerShell: return "bundled/bootstrap/pwsh_init_shell.ps1";
  }
  return {};
}

std::string_view init_subshell_script_path(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "bundled/bootstrap/zsh_init_subshell.sh";
    case ShellType::Bash: return "bundled/bootstrap/bash_init_subshell.sh";
    case ShellType::Fish: return "bundled/bootstrap/fish_init_subshell.sh";
    case ShellType::PowerShell: kivo::fatal("not yet implemented");
  }
  return {};
}

std::string load_init_script(std::string_view path) {
  const std::string_view bytes = fetch(path, "Failed to retrieve ");
  if (!is_utf8(bytes)) kivo::fatal("InitShell script should be utf8 encoded.");
  std::string_view text = without_byte_order_marks(bytes);
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (!out.empty()) out += ';';
    out += line;
  }
  return out;
}

std::string render_init_script(std::string_view path) {
  return replace_all(replace_all(load_init_script(path), "'", "'\"'\"'"), kPlaceholder, kUsingConPty);
}

std::string typed_init_script(std::string_view path) {
  return replace_all(load_init_script(path), kPlaceholder, kUsingConPty);
}

std::vector<std::string> expand_include_line(std::string_view line) {
  constexpr std::string_view kInclude = "#include ";
  if (!line.starts_with(kInclude)) return {std::string(line)};
  const std::string& text = included_asset(std::string(line.substr(kInclude.size())));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string expand_includes(std::string_view text) {
  text = without_byte_order_marks(text);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    for (const std::string& line : expand_include_line(text.substr(start, end - start))) {
      out += line;
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

const std::string& load_script_asset(ShellType shell) {
  static std::mutex lock;
  static std::map<ShellType, std::string> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(shell);
  if (it != cache.end()) return it->second;

  const char* name = shell == ShellType::Zsh ? "zsh.sh"
                     : shell == ShellType::Bash ? "bash.sh"
                     : shell == ShellType::Fish ? "fish.sh"
                                                : "pwsh.ps1";
  const std::string path = std::string("bundled/bootstrap/") + name;
  return cache.emplace(shell, expand_includes(fetch(path, "failed to retrieve "))).first->second;
}

}  // namespace kivo::terminal::bootstrap
