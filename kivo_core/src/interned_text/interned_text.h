// A process-wide string interner: each distinct text gets one 32-bit key for the whole run.
//
// The table is split into shards, each behind a reader-writer lock, and keys are spread over
// the shards by hashing, so concurrent lookups rarely meet on one lock. Key 0 is never issued
// (callers use it for "none"). Thread-safe; created on first use and never shrinks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo_core::interned_text {

using Key = std::uint32_t;

// The key of the text, issuing a new one the first time the text is seen.
Key intern(std::string_view text);

// An owned copy of the text of a key. A key the interner never issued stops the program with
// "Key out of bounds": keys only come from `intern`.
std::string resolve(Key key);

}  // namespace kivo_core::interned_text
