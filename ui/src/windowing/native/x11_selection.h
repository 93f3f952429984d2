// HTML on the X11 clipboard and primary selection, which SDL's text-only clipboard cannot carry.
//
// Offering: a thread of our own owns the selection with an unmapped window on its own X
// connection and answers every request for it from the stored content: TARGETS, the text targets
// (UTF8_STRING, text/plain;charset=utf-8, text/plain, STRING, TEXT), and text/html and
// text/uri-list when the copy has them. When another
// client takes the selection (SDL included, for a text-only copy) the content is dropped.
// Content too large for one property is refused rather than sent incrementally.
//
// Reading: a request for one target on a short-lived connection of the caller's thread, waiting
// at most a second for the owner; incremental (INCR) answers are followed to their end. While we
// own the selection ourselves the stored content answers directly.
//
// Threads: `offer` and `read_target` from any one thread at a time (the UI thread); the owner
// thread touches only its own connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kivoui::windowing::native {

enum class X11Selection : std::uint8_t { clipboard, primary };

// Makes the X errors of selection traffic harmless for the whole process: a requestor whose
// window is gone before its answer, and our own connections' errors. UI thread, before selection
// traffic; installing again keeps the handler it chains to.
void install_selection_error_filter();

// UTF-16 text with a byte-order mark (as some browsers offer text/html) as UTF-8; other bytes
// are answered unchanged.
std::string html_as_utf8(std::string bytes);

// What one copy offers: the text always, HTML and a URI list (file paths) when present.
struct X11Offer {
  std::string plain_text;
  std::optional<std::string> html;
  std::optional<std::string> uri_list;
};

// File paths as a text/uri-list ("file://" URIs, percent-encoded, CR LF after each), and back:
// only local file URIs become paths; comments and other schemes are left out.
std::string uri_list_of_paths(const std::vector<std::string>& paths);
std::vector<std::string> paths_of_uri_list(std::string_view uri_list);

class X11SelectionOwner {
 public:
  // None when no X server answers (Wayland without XWayland, no display).
  static std::unique_ptr<X11SelectionOwner> open();
  ~X11SelectionOwner();
  X11SelectionOwner(const X11SelectionOwner&) = delete;
  X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

  // Takes the selection with the copy; an error when the server did not give it.
  std::expected<void, std::string> offer(X11Selection selection, X11Offer content);
  // Drops what was offered, for a copy that went another way (text through SDL), and notes the
  // window that now owns the selection: it offers text alone, and asking it for anything else
  // would wait for the UI thread, which is the one asking.
  void forget(X11Selection selection);
  // The selection's content in `target` ("text/html", "text/uri-list"); an error when there is no owner, the owner
  // has no such target or does not answer in time.
  std::expected<std::string, std::string> read_target(X11Selection selection, const std::string& target,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(1));

 private:
  struct Offered {
    X11Offer content;
    bool owned = false;
  };
  X11SelectionOwner() = default;
  void run();

  void* display_ = nullptr;  // the owner thread's connection
  unsigned long window_ = 0;
  int wake_ = -1;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable answered_;
  bool stopping_ = false;
  // A request of `offer` for the owner thread, and its answer.
  std::optional<X11Selection> pending_offer_;
  std::optional<std::expected<void, std::string>> offer_result_;
  Offered offered_[2];
  unsigned long text_only_owner_[2] = {0, 0};
};

}  // namespace kivoui::windowing::native
