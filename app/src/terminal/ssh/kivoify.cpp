#include "terminal/ssh/kivoify.h"

#include "terminal/ssh/script_text.h"

namespace kivo::terminal::ssh_kivoify {

std::string begin_script() {
  std::string text = ssh::script_text("bundled/bootstrap/unknown_init_subshell.sh",
                                      "ssh begin kivoify script should be available as a string");
  for (std::size_t at = text.find("HOOK_NAME"); at != std::string::npos; at = text.find("HOOK_NAME", at)) {
    text.replace(at, 9, "InitSsh");
  }
  return text;
}

std::optional<std::string> session_script(std::string_view uname, ShellType shell) {
  if (shell == ShellType::PowerShell) return std::nullopt;
  const std::string folder = shell == ShellType::Fish ? "bundled/ssh/fish/" : "bundled/ssh/bash_zsh/";
  const std::string name = uname == "Darwin" ? "kivoify_ssh_session_mac.sh" : "kivoify_ssh_session.sh";
  return ssh::script_text(folder + name, "ssh kivoify script should be available as a string");
}

}  // namespace kivo::terminal::ssh_kivoify
