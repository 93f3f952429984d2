// The unit of every copy and paste, and the clipboard the platform hands out.
//
// `InMemoryClipboard` serves tests and integration runs (safe from any thread); the desktop's
// clipboard lives with the windowing layer. Failures never reach the caller: a failed write keeps
// what the clipboard had, a failed read is an empty content.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kivoui::platform {

struct ClipboardContent {
  std::string plain_text;
  std::optional<std::vector<std::string>> paths;
  std::optional<std::string> html;
  friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
  // "ClipboardContent { plain_text: \"..\", paths: None, html: None }"
  std::string debug() const;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void write(ClipboardContent content) = 0;
  virtual ClipboardContent read() = 0;
  // The selection clipboard (X11's primary selection); the plain clipboard where there is none.
  virtual void write_to_selection(ClipboardContent content) { write(std::move(content)); }
  virtual ClipboardContent read_from_selection() { return read(); }
};

class InMemoryClipboard : public Clipboard {
 public:
  void write(ClipboardContent content) override {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
  }
  ClipboardContent read() override {
    std::lock_guard lock(mutex_);
    return content_;
  }

 private:
  std::mutex mutex_;
  ClipboardContent content_;
};

}  // namespace kivoui::platform
