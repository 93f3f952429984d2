/*
 * Splits a shell's output, byte by byte, into visible text and escape sequences, and turns the
 * sequences that carry hooks into ObservedHook entries. Both typing and reading go through
 * scan_new_output, which passes only the bytes not yet seen to consume. The scanner state lives in
 * members, so a sequence cut in two by a read continues in the next call. Visible text gathers in
 * text_ until a hook arrives and takes it along. The first InitShell only raises a flag during
 * scanning; read_until then types the bootstrap script before it checks its condition.
 */
#include "shell_session.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "terminal/bootstrap/init_script.h"

namespace kivo::test {
namespace {

using terminal::ShellType;
namespace ansi = terminal::model::ansi;

}  // namespace

ShellSession::ShellSession(ShellType shell, bool type_bootstrap) : shell_(shell, {40, 120, 960, 640}), type_bootstrap_(type_bootstrap) {}

void ShellSession::type(std::string_view bytes) {
  shell_.type(bytes);
  scan_new_output();
}

bool ShellSession::read_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return shell_.read_until(
      [&] {
        scan_new_output();
        if (bootstrap_due_) {
          // Typed after the read that held InitShell, as the terminal does, never in the middle of
          // scanning it.
          bootstrap_due_ = false;
          type_bootstrap();
        }
        return done();
      },
      timeout);
}

void ShellSession::scan_new_output() {
  const std::string& all = shell_.output();
  const std::string_view fresh = std::string_view(all).substr(scanned_);
  // Moved forward before consume runs, so bytes are not scanned a second time when a bad hook
  // makes consume throw.
  scanned_ = all.size();
  consume(fresh);
}

void ShellSession::type_bootstrap() {
  const std::string& script = terminal::bootstrap::load_script_asset(shell_.shell());
  if (shell_.shell() != ShellType::Fish) return type(script);
  // fish's line editor redraws a typed or pasted script per character, so a pane has fish
  // source it from a file.
  const std::filesystem::path file = shell_.home() / ".kivo-bootstrap.fish";
  // The temporary stream is closed at the end of this statement, so the script is on disk before
  // fish is told to source it.
  std::ofstream(file) << script;
  type(" source '" + file.string() + "'\r");
}

bool ShellSession::wait_for_hooks(std::string_view name, std::size_t n) {
  // Counts from the start of the session: after two hooks of a name, waiting for the next one
  // means passing 3.
  return read_until([&] { return count(name) >= n; });
}

// Plain JSON ("9278;f;json") and the key-value form of Git Bash ("9278;k;A;name",
// "9278;k;B;key;value", "9278;k;C").
void ShellSession::osc_hook_step(std::string_view osc) {
  if (osc.starts_with("9278;f;")) {
    ansi::HookResult result = ansi::read_hook_json(osc.substr(7));
    if (!result) throw std::runtime_error("unreadable plain hook: " + result.error());
    hooks_.push_back({std::move(*result), std::move(text_)});
    // A moved-from string has no guaranteed content, so it is cleared before it collects the text
    // for the next hook.
    text_.clear();
    return;
  }
  if (!osc.starts_with("9278;k;")) return;
  osc.remove_prefix(7);
  if (osc.starts_with("A;")) {
    // Starts a new hook and replaces one that never got its C step. B and C steps without a
    // started hook are ignored.
    pending_ = ansi::DProtoHook::default_for_name(osc.substr(2));
  } else if (osc.starts_with("B;") && pending_) {
    const std::string_view field = osc.substr(2);
    // Splits at the first semicolon only: "path;a;b" gives the key "path" and the value "a;b".
    // Without a semicolon the value is empty.
    const std::size_t split = field.find(';');
    ansi::dcs_hooks::set_hook_field(*pending_, field.substr(0, split),
                                    split == std::string_view::npos ? std::string_view() : field.substr(split + 1));
  } else if (osc == "C" && pending_) {
    hooks_.push_back({std::move(*pending_), std::move(text_)});
    text_.clear();
    pending_.reset();
  }
}

std::size_t ShellSession::count(std::string_view name) const {
  std::size_t n = 0;
  for (const ObservedHook& h : hooks_) n += h.hook.name() == name;
  return n;
}

// The reference points into hooks_, so it is valid only until another hook is added.
const ObservedHook& ShellSession::last(std::string_view name) const {
  const auto it = std::find_if(hooks_.rbegin(), hooks_.rend(), [&](const ObservedHook& h) { return h.hook.name() == name; });
  if (it == hooks_.rend()) throw std::runtime_error("no " + std::string(name) + " hook arrived");
  return *it;
}

void ShellSession::consume(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (scan_) {
      case Scan::Text:
        if (c == 0x1B) {
          scan_ = Scan::Escape;
        } else if (c >= 0x20 || c == '\n') {
          text_ += ch;
        }
        break;
      case Scan::Escape:
        sequence_.clear();
        scan_ = c == 'P' ? Scan::Dcs : c == ']' ? Scan::Osc : c == '[' ? Scan::Csi : Scan::Text;
        break;
      case Scan::Csi:
        // Parameters are skipped up to the final byte: in ESC [ 3 1 m the scan returns to text
        // after the m.
        if (c >= 0x40 && c <= 0x7E) scan_ = Scan::Text;
        break;
      case Scan::Osc:
      case Scan::OscEscape:
        if (c == 0x07 || (scan_ == Scan::OscEscape && c == '\\')) {
          scan_ = Scan::Text;
          osc_hook_step(sequence_);
        } else if (c == 0x1B) {
          scan_ = Scan::OscEscape;
        } else {
          sequence_ += ch;
          scan_ = Scan::Osc;
        }
        break;
      case Scan::Dcs:
      case Scan::DcsEscape:
        if (c == 0x9C || (scan_ == Scan::DcsEscape && c == '\\')) {
          // Skips parameter and intermediate bytes to reach the final byte, which tells the
          // payload's form. For "$d7b" i stops at 1, on the d, and the hex payload is "7b".
          std::size_t i = 0;
          while (i < sequence_.size() && sequence_[i] >= 0x20 && sequence_[i] <= 0x3F) ++i;
          if (i < sequence_.size() && sequence_[i] == 'd') {
            ansi::decode_hex_hook(std::string_view(sequence_).substr(i + 1), [&](ansi::HookResult result) {
              if (!result) throw std::runtime_error("unreadable hook: " + result.error());
              hooks_.push_back({std::move(*result), std::move(text_)});
              text_.clear();
            });
            if (type_bootstrap_ && !hooks_.empty() && hooks_.back().hook.name() == "InitShell" &&
                count("InitShell") == 1) {
              // Typing here would re-enter consume through scan_new_output while this sequence is
              // still open. The count of 1 keeps a subshell's later InitShell from starting the
              // bootstrap again.
              bootstrap_due_ = true;
            }
          } else if (i < sequence_.size() && sequence_[i] == 'f') {
            ansi::HookResult result = ansi::read_hook_json(std::string_view(sequence_).substr(i + 1));
            if (!result) throw std::runtime_error("unreadable plain hook: " + result.error());
            hooks_.push_back({std::move(*result), std::move(text_)});
            text_.clear();
          }
          scan_ = Scan::Text;
        } else if (c == 0x1B) {
          scan_ = Scan::DcsEscape;
        } else {
          sequence_ += ch;
          scan_ = Scan::Dcs;
        }
        break;
    }
  }
}

}  // namespace kivo::test
