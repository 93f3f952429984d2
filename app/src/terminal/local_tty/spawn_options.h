// What to start in a pseudoconsole, and at which size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kivo::terminal::local_tty {

// The terminal's size in cells and, for programs that draw images, in pixels. Each value is
// truncated to 16 bits on its way to the kernel.
struct PtySize {
  std::size_t rows = 24;
  std::size_t cols = 80;
  std::size_t pixel_width = 0;
  std::size_t pixel_height = 0;
  bool operator==(const PtySize&) const = default;
};

namespace shell_command {
struct Executable {
  std::filesystem::path program;
  std::vector<std::string> args;
};
// Kept apart from Executable because its environment differs; never detected on this platform.
struct GitBash {
  std::filesystem::path program;
  std::vector<std::string> args;
};
struct Wsl {
  std::string login_shell;
  std::vector<std::string> args;
  std::string distribution;
};
}  // namespace shell_command

using ShellCommand = std::variant<shell_command::Executable, shell_command::GitBash, shell_command::Wsl>;

struct PtySpawnOptions {
  std::optional<std::filesystem::path> working_directory;
  ShellCommand command;
  PtySize size;
  bool use_ssh_wrapper = false;
  bool shell_debug_mode = false;
  bool honor_ps1 = false;
};

}  // namespace kivo::terminal::local_tty
