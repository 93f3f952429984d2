// The byte store of flat storage: graphemes appended to fixed 1024-byte chunks.
//
// Offsets count from the first byte ever pushed and are never reused, also after the front is
// dropped. A grapheme never spans two chunks, so a read of one grapheme is one contiguous span.
// Appending never moves old bytes; dropping old rows frees whole chunks.
//
// Invariants: at least one chunk; each holds at most chunk_size bytes, and each starts where the
// one before it ends.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "invariants.h"

namespace kivo_terminal::model::grid::flat_storage {

using ByteOffset = std::uint64_t;

inline constexpr std::size_t chunk_size = 1024;
// The longest grapheme a chunk can take.
inline constexpr std::size_t max_grapheme_bytes = chunk_size - 1;

class Content {
 public:
  Content() { chunks_.push_back(std::make_unique<Chunk>()); }
  Content(const Content& other) { *this = other; }
  Content& operator=(const Content& other) {
    if (this == &other) return *this;
    chunks_.clear();
    for (const auto& chunk : other.chunks_) chunks_.push_back(std::make_unique<Chunk>(*chunk));
    hint_ = 0;
    return *this;
  }
  Content(Content&&) noexcept = default;
  Content& operator=(Content&&) noexcept = default;

  ByteOffset end() const { return chunks_.back()->base + chunks_.back()->len; }
  ByteOffset begin() const { return chunks_.front()->base; }

  // Precondition: 1 <= bytes.size() <= max_grapheme_bytes.
  void push(std::string_view bytes) {
    Chunk* current = chunks_.back().get();
    if (current->len + bytes.size() > chunk_size) current = &new_chunk(current->base + current->len);
    std::copy(bytes.begin(), bytes.end(), current->bytes.begin() + current->len);
    current->len += static_cast<std::uint32_t>(bytes.size());
  }

  void push_byte(char byte) { push(std::string_view(&byte, 1)); }

  // Appends single-byte graphemes, filling chunks to the brim.
  void push_single_bytes(const char* bytes, std::size_t n) {
    while (n > 0) {
      Chunk* current = chunks_.back().get();
      if (current->len == chunk_size) current = &new_chunk(current->base + current->len);
      const std::size_t take = std::min<std::size_t>(n, chunk_size - current->len);
      std::copy(bytes, bytes + take, current->bytes.begin() + current->len);
      current->len += static_cast<std::uint32_t>(take);
      bytes += take;
      n -= take;
    }
  }

  // Bytes start .. end - 1; both inside one chunk (one grapheme, or the bytes of one chunk).
  std::string_view get(ByteOffset start, ByteOffset end) const {
    const Chunk& chunk = chunk_for(start);
    return std::string_view(chunk.bytes.data() + (start - chunk.base), end - start);
  }

  // The whole chunk holding `offset`, with the offset of its first byte: a reader walking
  // forward slices graphemes from it without a lookup per grapheme.
  std::pair<ByteOffset, std::string_view> chunk_at(ByteOffset offset) const {
    const Chunk& chunk = chunk_for(offset);
    return {chunk.base, std::string_view(chunk.bytes.data(), chunk.len)};
  }

  char byte_at(ByteOffset offset) const {
    const Chunk& chunk = chunk_for(offset);
    return chunk.bytes[offset - chunk.base];
  }

  // Drops every byte at or after `offset`.
  void truncate(ByteOffset offset) {
    hint_ = 0;
    while (chunks_.size() > 1 && chunks_.back()->base >= offset) chunks_.pop_back();
    Chunk& last = *chunks_.back();
    if (offset <= last.base) {
      last.base = offset;
      last.len = 0;
    } else if (offset < last.base + last.len) {
      last.len = static_cast<std::uint32_t>(offset - last.base);
    }
  }

  // Frees the chunks whose last byte lies before `offset`.
  void truncate_front(ByteOffset offset) {
    hint_ = 0;
    // Called per dropped row: the first test is usually false and cheaper than the count.
    while (chunks_.front()->base + chunks_.front()->len <= offset && chunks_.size() > 1) {
      spare_ = std::move(chunks_.front());
      chunks_.pop_front();
    }
  }

  std::size_t chunk_count() const { return chunks_.size(); }

  void check_invariants() const {
    kivo::check_invariant(!chunks_.empty(), "flat storage content: at least one chunk");
    for (std::size_t i = 0; i < chunks_.size(); ++i) {
      const Chunk& chunk = *chunks_[i];
      kivo::check_invariant(chunk.len <= chunk_size, "flat storage content: chunk {} holds at most {} bytes", i,
                            chunk_size);
      kivo::check_invariant(i == 0 || chunk.base == chunks_[i - 1]->base + chunks_[i - 1]->len,
                            "flat storage content: chunk {} starts where the one before it ends", i);
    }
  }

 private:
  struct Chunk {
    ByteOffset base = 0;
    std::uint32_t len = 0;
    std::array<char, chunk_size> bytes;
  };

  const Chunk& chunk_for(ByteOffset offset) const {
    // Reads walk forward, so the chunk of the previous read or the next one usually holds it.
    for (std::size_t i = hint_; i < std::min(hint_ + 2, chunks_.size()); ++i) {
      if (offset >= chunks_[i]->base && offset < chunks_[i]->base + chunks_[i]->len) {
        hint_ = i;
        return *chunks_[i];
      }
    }
    // Chunks are ordered by base; the answer is the last chunk whose base <= offset.
    std::size_t lo = 0, hi = chunks_.size();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (chunks_[mid]->base <= offset) lo = mid; else hi = mid;
    }
    hint_ = lo;
    return *chunks_[lo];
  }

  // A new chunk at the end, reusing the one freed last: at the scrollback limit every chunk
  // pushed is matched by one dropped, and allocating each anew measured several percent of
  // printing.
  Chunk& new_chunk(ByteOffset base) {
    std::unique_ptr<Chunk> chunk = spare_ ? std::move(spare_) : std::make_unique<Chunk>();
    chunk->base = base;
    chunk->len = 0;
    chunks_.push_back(std::move(chunk));
    return *chunks_.back();
  }

  std::deque<std::unique_ptr<Chunk>> chunks_;
  std::unique_ptr<Chunk> spare_;
  // Index of the chunk read last; a cache only (the owner's lock covers reads and writes).
  mutable std::size_t hint_ = 0;
};

}  // namespace kivo_terminal::model::grid::flat_storage
