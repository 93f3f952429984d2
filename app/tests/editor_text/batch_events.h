// The edit operations a closed batch hands to other replicas.
#pragma once

#include <variant>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::buffer::testing {

// Keeps the edits in the order they were sent and leaves out selection updates and undo
// operations. Events without local operations are skipped, so a batch without edits gives an empty
// list.
inline std::vector<EditOperation> sent_edits(const std::vector<BufferEvent>& events) {
  std::vector<EditOperation> edits;
  for (const BufferEvent& event : events) {
    const auto* local = std::get_if<LocalOperations>(&event);
    if (local == nullptr) continue;
    for (const Operation& operation : *local->operations) {
      if (const auto* edit = std::get_if<EditOperation>(&operation)) edits.push_back(*edit);
    }
  }
  return edits;
}

}  // namespace kivo::editor::buffer::testing
