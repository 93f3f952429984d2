// Extended grapheme clusters of the buffer: what the user sees as one character. Character moves
// and deletes step over whole clusters, so that an accent, a flag or a joined emoji is never split.
#pragma once

#include <cstdint>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::buffer {

// The end of the cluster that starts at the offset; the offset itself at the end of the text.
std::uint64_t next_grapheme_boundary(const Buffer& buffer, std::uint64_t offset);
// The start of the cluster that ends at the offset; 0 at the start of the text.
std::uint64_t previous_grapheme_boundary(const Buffer& buffer, std::uint64_t offset);

}  // namespace kivo::editor::buffer
