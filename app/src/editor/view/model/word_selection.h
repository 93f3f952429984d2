// What a double click selects: the word at an offset, by the separators the semantic-selection
// settings choose, widened to the smart-selection match around the offset when that is on and
// the match holds it. A match never makes the selection smaller than the word.
#pragma once

#include <cstdint>

#include "editor/view/model/buffer/buffer.h"

namespace kivo_core::semantic_selection {
class SemanticSelection;
}

namespace kivo::editor {

buffer::CharRange word_selection_range(const buffer::Buffer& buffer, std::uint64_t offset,
                                       const kivo_core::semantic_selection::SemanticSelection& semantic);

}  // namespace kivo::editor
