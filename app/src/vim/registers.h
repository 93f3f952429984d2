// The vim registers: what yanks and deletions stored, read back by puts. "_" is the black hole;
// "*" and "+" are the system clipboard once the view connects one, and so is the unnamed register
// while the user asks for that.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kivo::vim {

struct RegisterEntry {
  std::string text;
  bool linewise = false;
  bool operator==(const RegisterEntry&) const = default;
};

class VimRegisters {
 public:
  struct Clipboard {
    std::function<void(const std::string&)> write;
    std::function<std::optional<std::string>()> read;
  };

  // A named write also fills the unnamed register; an upper-case name appends to its letter.
  void write(char32_t name, RegisterEntry entry) {
    if (name == '_') return;
    if (is_clipboard(name) && clipboard_.write) {
      clipboard_.write(entry.text);
      clipboard_entry_ = entry;
      entries_['"'] = std::move(entry);
      return;
    }
    if (name >= 'A' && name <= 'Z') {
      name = name - 'A' + 'a';
      if (auto it = entries_.find(name); it != entries_.end()) {
        entry.text = it->second.text + entry.text;
        entry.linewise = entry.linewise || it->second.linewise;
      }
    }
    if (name != '"') entries_[name] = entry;
    entries_['"'] = std::move(entry);
  }

  std::optional<RegisterEntry> read(char32_t name) const {
    if (name == '_') return std::nullopt;
    if (is_clipboard(name) && clipboard_.read) {
      auto text = clipboard_.read();
      if (!text) return std::nullopt;
      // A yank's linewise kind holds only while the clipboard still has that yank's text; text
      // copied elsewhere puts characterwise.
      if (clipboard_entry_ && clipboard_entry_->text == *text) return clipboard_entry_;
      return RegisterEntry{std::move(*text), false};
    }
    if (name >= 'A' && name <= 'Z') name = name - 'A' + 'a';
    const auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }

  void set_clipboard(Clipboard clipboard) { clipboard_ = std::move(clipboard); }
  void set_unnamed_clipboard(bool on) { unnamed_clipboard_ = on; }

 private:
  bool is_clipboard(char32_t name) const { return name == '*' || name == '+' || (name == '"' && unnamed_clipboard_); }

  std::map<char32_t, RegisterEntry> entries_;
  Clipboard clipboard_;
  // What the last clipboard write put there.
  std::optional<RegisterEntry> clipboard_entry_;
  bool unnamed_clipboard_ = false;
};

}  // namespace kivo::vim
