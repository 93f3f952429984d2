// Applies the vim parser's events to an editor: motions and edits through the editor model,
// puts from the registers, and the requests only the editor's host can serve.
#pragma once

#include <cstdint>
#include <optional>

#include "editor/view/model/editor_model.h"
#include "vim/registers.h"
#include "vim/vim.h"

namespace kivo::editor::view {

// What the host of the editor is asked to do.
struct VimRequest {
  enum class Kind : std::uint8_t { Search, ExCommand, Escape };
  Kind kind;
  vim::VimDirection direction = vim::VimDirection::Forward;
  // The word at the single caret, for `*` and `#`.
  std::optional<std::string> query;
};

// `mode` is the parser's mode once the event was produced: motions extend in visual mode. Typed
// characters and backspace of insert mode are left to the editor view, which types them itself.
std::optional<VimRequest> handle_vim_event(EditorModel& model, EditorContext& cx, vim::VimRegisters& registers,
                                           vim::VimMode mode, const vim::CountedVimEvent& event);

}  // namespace kivo::editor::view
