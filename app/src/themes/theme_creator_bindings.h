// The theme creator's fixed key binding: Escape cancels it while its modal is shown.
#pragma once

#include "core/action.h"
#include "keymap/binding.h"

namespace kivo::themes {

inline constexpr std::string_view theme_creator_context = "ThemeCreatorModal";

// Registered once at start-up with the application's keymap; `cancel` is the creator's Cancel.
kivoui::keymap::FixedBinding theme_creator_cancel_binding(kivoui::SharedAction cancel);

}  // namespace kivo::themes
