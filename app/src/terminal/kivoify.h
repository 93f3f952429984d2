// Texts that integrate a subshell: the command typed into it, the auto-kivoify line a user may
// add to a startup file so future subshells announce themselves, and the block shown once a
// subshell is integrated.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::kivoify {

// The command typed into a subshell: for zsh, bash and fish the rendered subshell init script
// inside a guarded eval (skipped when the shell is already integrated); for an unknown shell the
// shell-detection one-liner reporting InitSubshell. PowerShell subshells are never offered.
std::string subshell_command(std::optional<ShellType> shell, bool honor_ps1,
                             std::span<const std::string> environment_assignments);

// The shell-detection one-liner with its hook name ("InitSubshell" or "InitSsh").
std::string detection_one_liner(std::string_view hook_name);

enum class RcPathKind { Tilde, Home };
std::vector<std::string> rc_file_paths(ShellType shell, RcPathKind kind);

// Each value in order replaces the first "%" still in the text; values beyond the last "%" are
// dropped.
std::string fill_placeholders(std::string_view text, std::span<const std::string_view> values);

struct RcFileSnippet {
  std::string text;  // empty when nothing is offered
  bool all_paths_valid = true;
};
// The commands that append the auto-kivoify line to each startup file of `shell` (from the
// built-in template, its three "%" filled with the shell name, the optional tmux member and the
// file). Nothing for a shell on another machine, nor for PowerShell.
RcFileSnippet rc_file_snippet(bool remote_host, ShellType shell, RcPathKind kind, bool report_no_tmux);

// What the terminal view knows of an integrated subshell.
struct SubshellGuidance {
  bool remote_host = false;
  bool handled = false;
};

// The block shown in the block list once a subshell is kivoified: a header, and unless the
// subshell was handled before, guidance on kivoifying such subshells automatically. UI thread.
class KivoifySuccessBlock {
 public:
  static constexpr std::string_view kTitle = "Session Kivoified";
  struct Guidance {
    std::string message;
    std::string snippet;  // ends with a line break, or empty
    bool all_paths_valid = true;
    ShellType shell = ShellType::Bash;
  };
  enum class Action : std::uint8_t { RemoveGuidance, Emit, OpenLink };
  struct Context {
    std::function<void()> redraw;
    std::function<void()> emit;
    std::function<void(std::string_view url)> open_url;
  };

  KivoifySuccessBlock(bool report_no_tmux, std::string spawning_command, std::optional<SubshellGuidance> info,
                      ShellType shell, Context context);

  const std::string& spawning_command() const { return spawning_command_; }
  const std::optional<Guidance>& guidance() const { return guidance_; }
  ShellType shell() const { return shell_; }
  void set_text_slot(std::string text);
  std::optional<std::string> text_slot() const;
  void handle_action(Action action, std::string_view url = {});

 private:
  std::string spawning_command_;
  std::optional<Guidance> guidance_;
  ShellType shell_;
  // Written by the guidance section's text element.
  std::shared_ptr<std::pair<std::mutex, std::optional<std::string>>> text_slot_ =
      std::make_shared<std::pair<std::mutex, std::optional<std::string>>>();
  Context context_;
};

}  // namespace kivo::terminal::kivoify
