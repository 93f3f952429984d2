// A private X server (Xvfb) for one test, so that its keyboard layout, focus and XTest input
// never reach another test running beside it; DISPLAY points at it for the whole process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display, kept out of this header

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
  // Starts openbox on this server and waits until it manages the screen; false when it is not
  // installed or never takes over. It stops before the server.
  bool start_window_manager();
  // Asks a window to close, as a window manager's close button does.
  void request_close(unsigned long window) const;
  // The pixel at screen position (x, y) as 0xRRGGBB.
  std::uint32_t pixel(int x, int y) const;
  // A rectangle of the screen, row by row, each pixel 0xRRGGBB; empty when it cannot be read.
  struct Capture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };
  Capture capture(int x, int y, int width, int height) const;

 private:
  pid_t pid_ = 0;
  pid_t window_manager_ = 0;
  std::string display_;
};

// Reads rectangles of the screen back through one connection kept open, for callers that read
// many times a second (a new connection per read costs more than the read). One thread at a time.
class ScreenReader {
 public:
  explicit ScreenReader(const std::string& display);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The rectangle's pixels as 0xRRGGBB, row by row; empty when it is not wholly on the screen.
  std::vector<std::uint32_t> read(int x, int y, int width, int height) const;

 private:
  struct Shared;
  ::_XDisplay* display_;
  std::unique_ptr<Shared> shared_;
};

// Whether two 0xRRGGBB pixels are within `tolerance` of each other in every channel: software
// rendering may round a colour by a step or two.
bool near_pixel(std::uint32_t pixel, std::uint32_t expected, int tolerance = 3);

// Polls `condition` until it holds or the deadline passes; answers whether it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));

}  // namespace kivoui::windowing::testing
