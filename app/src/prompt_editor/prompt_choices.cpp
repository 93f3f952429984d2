#include "prompt_editor/prompt_choices.h"

#include "elements/text/text.h"

namespace kivo::prompt_editor {

kivoui::elements::ElementPtr render_shell_prompt(const std::string& snapshot, kivoui::fonts::FamilyId terminal_font,
                                                 float font_size, kivoui::Color colour) {
  // Not soft-wrapped: the prompt keeps the line breaks the shell gave it.
  return kivoui::elements::Text(snapshot, terminal_font, font_size).with_color(colour).finish();
}

}  // namespace kivo::prompt_editor
