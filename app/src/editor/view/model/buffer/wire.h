// The exchange form of buffer operations: each operation is one compact JSON text with
// externally tagged variants and its keys in declaration order. The reader also takes a record
// as an array of its fields, skips unknown keys and refuses duplicated or missing ones.
//
// What a peer sends is bounded before anything is built from it: the text's size, its nesting,
// and the lengths of its lists and version vectors.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/view/model/buffer/buffer.h"

namespace kivo::editor::buffer {

// An inserted text of the largest size escaped six bytes per byte, with room for the rest.
inline constexpr std::size_t kMaxEncodedOperationBytes = 6 * Buffer::kMaxRemoteTextBytes + (64 << 10);
inline constexpr std::size_t kMaxJsonDepth = 128;

std::string encode_operation(const Operation& operation);
// One text per operation, in order; all or nothing.
Result<std::vector<std::string>> encode_operations(std::span<const Operation> operations);

Result<Operation> decode_operation(std::string_view text);
// Decoded in order; the first failure is the result and nothing decoded before it is kept.
Result<std::vector<Operation>> decode_operations(std::span<const std::string> texts);

}  // namespace kivo::editor::buffer
