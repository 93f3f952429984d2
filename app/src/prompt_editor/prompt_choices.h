// The two prompts a user chooses between, as the prompt choices name and show them: the chip
// prompt, and the shell's own prompt with a captured copy drawn as the terminal draws it.
// Shared by the prompt editor and the onboarding prompt question.
#pragma once

#include <string>
#include <string_view>

#include "core/color.h"
#include "elements/element.h"
#include "fonts/types.h"

namespace kivo::prompt_editor {

inline constexpr std::string_view kivo_prompt_label = "Kivo prompt";
inline constexpr std::string_view shell_prompt_label = "Shell prompt (PS1)";

// `snapshot`: the session's last shell prompt, its lines as the terminal showed them.
kivoui::elements::ElementPtr render_shell_prompt(const std::string& snapshot, kivoui::fonts::FamilyId terminal_font,
                                                 float font_size, kivoui::Color colour);

}  // namespace kivo::prompt_editor
