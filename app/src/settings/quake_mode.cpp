#include "settings/quake_mode.h"

#include <algorithm>

#include "fatal.h"

namespace kivo::settings {
namespace {

const std::map<PinPosition, SizePercentages>& default_sizes() {
  static const std::map<PinPosition, SizePercentages> sizes = {{PinPosition::Top, {100, 30}},
                                                               {PinPosition::Bottom, {100, 30}},
                                                               {PinPosition::Left, {40, 100}},
                                                               {PinPosition::Right, {40, 100}}};
  return sizes;
}

SizePercentages default_size(PinPosition position) {
  auto found = default_sizes().find(position);
  if (found == default_sizes().end()) kivo::fatal("Default should have every pin position");
  return found->second;
}

}  // namespace

SizePercentages size_for_active_pin_position(const QuakeModeSettings& settings) {
  auto found = settings.pin_position_to_size_percentages.find(settings.active_pin_position);
  return found != settings.pin_position_to_size_percentages.end() ? found->second
                                                                   : default_size(settings.active_pin_position);
}

bool differs_from_default(const QuakeModeSettings& settings) {
  return size_for_active_pin_position(settings) != default_size(settings.active_pin_position);
}

ScreenRect quake_window_rect(const QuakeModeSettings& settings, ScreenRect screen) {
  const float w = screen.right - screen.left;
  const float h = screen.bottom - screen.top;
  const SizePercentages size = size_for_active_pin_position(settings);
  const float fw = std::min(size.width / 100.0f, 1.0f);
  const float fh = std::min(size.height / 100.0f, 1.0f);
  float x = screen.left;
  float y = screen.top;
  switch (settings.active_pin_position) {
    case PinPosition::Top: x = screen.left + (1 - fw) * w * 0.5f; break;
    case PinPosition::Bottom:
      x = screen.left + (1 - fw) * w * 0.5f;
      y = screen.bottom - fh * h;
      break;
    case PinPosition::Left: y = screen.top + (1 - fh) * h * 0.5f; break;
    case PinPosition::Right:
      x = screen.right - fw * w;
      y = screen.top + (1 - fh) * h * 0.5f;
      break;
  }
  return {x, y, x + fw * w, y + fh * h};
}

}  // namespace kivo::settings
