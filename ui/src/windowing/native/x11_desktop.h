// What the X server says about the desktop that SDL does not: the desktop's scale (the Xft.dpi
// resource, as desktop environments set it) and the names of the keyboard layout (the root
// property that setxkbmap writes). Absent on Wayland and wherever no X server answers.
// UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
union _XEvent;

namespace kivoui::windowing::native {

struct KeyboardLayoutNames {
  std::string rules, model, layout, variant, options;
  friend bool operator==(const KeyboardLayoutNames&, const KeyboardLayoutNames&) = default;
};

// The scale a DPI value stands for, or none (with a warning) when it is zero, negative or not a
// number: such a value is left alone rather than dividing every size by it.
std::optional<float> scale_for_dpi(double dpi);
// Xft.dpi from a resource-manager text ("Xft.dpi:\t144\n..."); none when absent or unreadable.
std::optional<double> xft_dpi_from_resources(const std::string& resources);

class X11Desktop {
 public:
  // None when no X server answers.
  static std::unique_ptr<X11Desktop> open();
  ~X11Desktop();

  // The desktop's scale; 1.0 when it sets none.
  std::optional<float> read_scale() const;
  std::optional<KeyboardLayoutNames> read_layout_names() const;
  // Asks SDL's connection of `window` to report root property changes, which then come back as
  // system window-manager events.
  void watch_root(SDL_Window* window);
  enum class Change { none, scale, layout };
  Change change_of(const _XEvent& event) const;

 private:
  X11Desktop() = default;
  void* display_ = nullptr;  // our own connection, for reading root properties
  unsigned long resource_manager_ = 0;
  unsigned long xkb_rules_names_ = 0;
  bool watching_ = false;
};

}  // namespace kivoui::windowing::native

namespace kivoui::windowing::native {

// Asks the window manager to move (action 8) or resize from an edge (0-7, _NET_WM_MOVERESIZE)
// the window under the pointer, as a title-bar drag from the press at (press_x, press_y), in the
// window's pixels, would. X11 only. False when the left button is up already (nothing starts);
// true once the manager has the press, whose release then never reaches us.
std::expected<bool, std::string> start_window_move_resize(SDL_Window* window, int action, int press_x, int press_y);

// Names the window's WM_CLASS (instance and class) so that window managers can tell it apart from
// the other windows of the program. X11 only; elsewhere nothing.
void set_window_class(SDL_Window* window, const std::string& name);

}  // namespace kivoui::windowing::native
