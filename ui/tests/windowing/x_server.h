// A private X server (Xvfb) for one test, so that its keyboard layout, focus and XTest input
// never reach another test running beside it; DISPLAY points at it for the whole process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivoui::windowing::testing {

class XServer {
 public:
  // None when Xvfb cannot start (the calling test then skips).
  static std::unique_ptr<XServer> start();
  ~XServer();

  const std::string& display() const { return display_; }
  // Runs a program of the desktop tools (xdotool, setxkbmap, xclip) against this server; answers
  // its exit status and, when asked, its standard output.
  int run(const std::vector<std::string>& argv, std::string* output = nullptr) const;

  // Sets the desktop's resources (the Xft.dpi line) on the root window.
  void set_resources(const std::string& text) const;
  // Asks a window to close, as a window manager's close button does.
  void request_close(unsigned long window) const;
  // The pixel at screen position (x, y) as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) const;
  // The screen rectangle as rows of RGB bytes; empty when it cannot be read.
  std::vector<std::uint8_t> capture(int x, int y, int width, int height) const;

 private:
  pid_t pid_ = 0;
  std::string display_;
};

// Polls `condition` until it holds or the deadline passes; answers whether it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

}  // namespace kivoui::windowing::testing
