// The colours the application's own modal dialogs share (quit warning, prompt editor).
#pragma once

#include "core/color.h"

namespace kivo::dialogs {

inline constexpr kivoui::Color dialog_background{40, 40, 48, 255};
inline constexpr kivoui::Color dialog_border{90, 90, 104, 255};
inline constexpr kivoui::Color text_colour{235, 235, 235, 255};
inline constexpr kivoui::Color button_background{64, 64, 76, 255};

}  // namespace kivo::dialogs
