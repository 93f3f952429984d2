/*
 * Represents text as a character range over shared, constant storage: the UTF-8 string and a tree
 * of chunks, where a chunk is a line break or a run of characters of one byte width. Reading a
 * string repairs it, splits it into chunks and measures the range, while slicing copies the handle
 * and moves its ends. Conversions between characters, bytes and points seek in the tree and finish
 * by arithmetic inside one chunk. Offsets come in two kinds: slice, bytes_between and
 * byte_offset_for_char count from the start of the storage, the point and line queries and
 * char_offset_for_byte from the start of this range.
 */
#include "editor/view/model/buffer/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "cursor.h"

namespace kivo::editor::buffer {

namespace {

using sum_tree::Bias;
using sum_tree::Pair;

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The width of a valid sequence at `i`, or 0 when the bytes there are not one.
std::size_t valid_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t n;
  char32_t min;
  // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 up would pass U+10FFFF, so
  // neither is accepted.
  if (lead >= 0xC2 && lead < 0xE0) {
    n = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    n = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    n = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // The mask keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  // E2 82 AC builds up 0x2, 0x82 and then 0x20AC.
  char32_t c = lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms, surrogates and values beyond Unicode. E0 80 80 has the right shape but
  // decodes to 0, below the minimum of 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return n;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kNewlines = 0x0A0A0A0A0A0A0A0AULL;

// The end of the run of ASCII bytes from `i`, eight at a time; with `stop_at_newline` a
// newline ends the run too.
std::size_t ascii_run_end(const unsigned char* bytes, std::size_t i, std::size_t size, bool stop_at_newline) {
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    // Copied rather than read through a cast pointer, since the position need not be aligned for a
    // 64-bit load.
    std::memcpy(&word, bytes + i, 8);
    std::uint64_t stop = word & kHighBits;
    if (stop_at_newline) {
      // The XOR turns a newline byte into zero, and the next line is nonzero exactly when some
      // byte is zero. A borrow may also mark a neighbouring byte, which does no harm: the word is
      // only tested as a whole, and the byte loop below finds the exact place.
      const std::uint64_t x = word ^ kNewlines;
      stop |= (x - kLowBits) & ~x & kHighBits;
    }
    if (stop != 0) break;
  }
  while (i < size && bytes[i] < 0x80 && !(stop_at_newline && bytes[i] == '\n')) ++i;
  return i;
}

// Replaces every invalid sequence by U+FFFD; valid text is returned untouched.
std::string valid_utf8(std::string text) {
  const std::size_t i = ascii_run_end(reinterpret_cast<const unsigned char*>(text.data()), 0, text.size(), false);
  if (i == text.size()) return text;
  std::string out;
  bool changed = false;
  for (std::size_t k = 0; k < text.size();) {
    const std::size_t n = valid_sequence(text, k);
    if (n == 0) {
      // The output is started at the first bad byte, with the valid text before it; until then
      // nothing is copied.
      if (!changed) out.assign(text, 0, k), changed = true;
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so a broken sequence can give several replacements: E2 82 followed
      // by "a" becomes two U+FFFD and the "a".
      ++k;
      continue;
    }
    if (changed) out.append(text, k, n);
    k += n;
  }
  return changed ? out : text;
}

}  // namespace

// Decodes without checking the bytes, and the text must not be empty. A character cut off by the
// end of the view is read from the bytes that are left.
char32_t pop_front_char(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = std::min<std::size_t>(utf8_width(lead), text.size());
  char32_t c = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
  text.remove_prefix(n);
  return c;
}

// Steps back over continuation bytes to the lead and lets pop_front_char decode from there. On an
// empty text the start index would wrap, so callers must test first.
char32_t pop_back_char(std::string_view& text) {
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::string_view last = text.substr(start);
  text.remove_suffix(last.size());
  return pop_front_char(last);
}

TextSummary TextChunk::summary() const {
  // A line break counts as one character and one byte, moves to column 0 of the next row and adds
  // no width to the row it ends.
  if (kind == Kind::Newline) return TextSummary{1, 1, Point{1, 0}, 0, Point{0, 0}};
  const auto n = static_cast<std::uint32_t>(len);
  return TextSummary{len, len * char_size, Point{0, n}, n, Point{0, n}};
}

BufferText::BufferText() = default;

const ChunkTree& BufferText::chunks() const {
  // A default text has no storage; this shared empty tree lets the readers below seek without a
  // null test.
  static const ChunkTree empty;
  return storage_ ? storage_->chunks : empty;
}

namespace {
// A typed piece is mostly one chunk of a few characters: the trees of those chunks are made
// once and shared, instead of a node for each piece.
constexpr std::uint64_t kSharedChunkLength = 16;

const ChunkTree* shared_chunk_tree(const TextChunk& chunk) {
  static const std::vector<ChunkTree> trees = [] {
    // Slot 0 is the newline, followed by sixteen lengths for each of the four widths: width 2 and
    // length 3 is at 1 + 16 + 2 = 19. The lookup at the end must use the same layout.
    std::vector<ChunkTree> made(1 + 4 * kSharedChunkLength);
    made[0].push(TextChunk::newline());
    for (std::uint8_t size = 1; size <= 4; ++size) {
      for (std::uint64_t length = 1; length <= kSharedChunkLength; ++length) {
        made[1 + (size - 1) * kSharedChunkLength + (length - 1)].push(TextChunk::chars(size, length));
      }
    }
    return made;
  }();
  if (chunk.kind == TextChunk::Kind::Newline) return chunk.len == 1 ? &trees[0] : nullptr;
  if (chunk.char_size < 1 || chunk.char_size > 4 || chunk.len < 1 || chunk.len > kSharedChunkLength) return nullptr;
  return &trees[1 + (chunk.char_size - 1) * kSharedChunkLength + (chunk.len - 1)];
}
}  // namespace

namespace {
// The chunks of a text being read: a typed piece has one or two, kept without an allocation.
class ChunkList {
 public:
  void push_back(const TextChunk& chunk) {
    if (spilled_.empty() && count_ < few_.size()) {
      few_[count_++] = chunk;
      return;
    }
    // Reached first by the ninth chunk, when the array is full. All eight move over, so that all()
    // can return one unbroken span.
    if (spilled_.empty()) spilled_.assign(few_.begin(), few_.end());
    spilled_.push_back(chunk);
  }
  std::span<const TextChunk> all() const {
    return spilled_.empty() ? std::span<const TextChunk>(few_.data(), count_) : std::span<const TextChunk>(spilled_);
  }

 private:
  std::array<TextChunk, 8> few_{};
  std::size_t count_ = 0;
  std::vector<TextChunk> spilled_;
};
}  // namespace

BufferText BufferText::from_string(std::string text) {
  text = valid_utf8(std::move(text));
  ChunkList chunks;
  // Characters of the open run that are not in a chunk yet; width describes them only while this
  // is above zero. "aé\nb" gives runs of widths 1 and 2, a newline and a run of width 1, with a
  // count of 4 over 5 bytes.
  std::uint64_t pending = 0;
  std::uint8_t width = 0;
  std::uint64_t count = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead == '\n') {
      if (pending > 0) chunks.push_back(TextChunk::chars(width, pending)), pending = 0;
      chunks.push_back(TextChunk::newline());
      width = 1;
      ++count;
      ++i;
      continue;
    }
    // The repair above makes the lead byte enough to step over a whole character.
    const std::uint8_t w = utf8_width(lead);
    if (pending > 0 && w != width) chunks.push_back(TextChunk::chars(width, pending)), pending = 0;
    width = w;
    if (w == 1) {
      // A run of plain ASCII is counted without a branch per kind of byte.
      const std::size_t j = ascii_run_end(bytes, i, size, true);
      pending += j - i;
      count += j - i;
      i = j;
    } else {
      ++pending;
      ++count;
      i += w;
    }
  }
  if (pending > 0) chunks.push_back(TextChunk::chars(width, pending));
  BufferText result;
  const std::span<const TextChunk> read = chunks.all();
  const ChunkTree* shared = read.size() == 1 ? shared_chunk_tree(read.front()) : nullptr;
  ChunkTree tree = shared != nullptr ? *shared : ChunkTree();
  if (shared == nullptr) tree.extend(read);
  // Taken before the text is moved into the storage on the next line.
  result.end_byte_ = text.size();
  result.storage_ = std::make_shared<const Storage>(Storage{std::move(text), std::move(tree)});
  result.end_ = count;
  // Needs the storage and the end offset in place, as it derives the byte range and the summary
  // from them.
  result.measure();
  return result;
}

// Both offsets count characters of the storage, not of this range; an end before the start gives
// an empty text at the start.
BufferText BufferText::slice(std::uint64_t start, std::uint64_t end) const {
  BufferText result = *this;
  result.start_ = start;
  result.end_ = std::max(start, end);
  // Inside a range of plain ASCII on one row every character is a byte: no seek. Cuts of typed
  // words and of most command text are of this kind.
  if (start_ <= start && result.end_ <= end_ && summary_.bytes == summary_.chars && summary_.lines.row == 0) {
    const auto n = static_cast<std::uint32_t>(result.len());
    // For a range from character 10 at byte 14, a cut from 12 to 15 covers bytes 16 to 19.
    result.start_byte_ = start_byte_ + (start - start_);
    result.end_byte_ = result.start_byte_ + n;
    result.summary_ = TextSummary{n, n, Point{0, n}, n, Point{0, n}};
    return result;
  }
  result.measure();
  return result;
}

std::string_view BufferText::bytes() const { return string().substr(start_byte_, end_byte_ - start_byte_); }

BufferText BufferText::with_style(std::optional<TextStyle> style) const& {
  BufferText result = *this;
  return std::move(result).with_style(std::move(style));
}

BufferText BufferText::with_style(std::optional<TextStyle> style) && {
  if (!style) {
    style_.reset();
  } else if (!style_ || **style_ != *style) {
    // A new value is made instead of changing the old one, because copies of this text may share
    // it. An equal style keeps the existing allocation.
    style_ = std::make_shared<const std::optional<TextStyle>>(std::move(style));
  }
  return std::move(*this);
}

std::string_view BufferText::bytes_between(std::uint64_t start, std::uint64_t end) const {
  const std::uint64_t from = byte_offset_for_char(start);
  // Reversed offsets give an empty view instead of a length that wraps.
  const std::uint64_t to = std::max(from, byte_offset_for_char(end));
  return string().substr(from, to - from);
}

std::uint64_t BufferText::byte_offset_for_char(std::uint64_t offset) const {
  // This text's own ends are known, and inside a range of one-byte characters every character
  // is a byte: readers of a fragment's rest or start need no seek.
  if (offset == start_) return start_byte_;
  if (offset == end_) return end_byte_;
  if (summary_.bytes == summary_.chars && offset > start_ && offset < end_) return start_byte_ + (offset - start_);
  // A text without line breaks and of one width is a single chunk: no seek needed.
  const auto& root = chunks().root();
  if (root.is_leaf() && root.count == 1 && root.item(0).kind == TextChunk::Kind::Chars) {
    // Five characters of three bytes put offset 2 at byte 6, and an offset of 9 is held at the
    // end, byte 15.
    return std::min(offset, root.item(0).len) * root.item(0).char_size;
  }
  auto cursor = chunks().cursor<Pair<CharOffset, TextSummary>>();
  cursor.seek(CharOffset{offset}, Bias::Right);
  const TextSummary& before = cursor.position().second;
  const TextChunk* chunk = cursor.item();
  if (chunk == nullptr) return cursor.at_end() ? chunks().summary().bytes : before.bytes;
  // With 4 characters and 4 bytes before a chunk of width 2, offset 6 is at byte 4 + 2 * 2 = 8. A
  // newline is one character long, so an offset that lands on it is at its start and needs no such
  // step.
  if (chunk->kind == TextChunk::Kind::Chars) return before.bytes + (offset - before.chars) * chunk->char_size;
  return before.bytes;
}

std::uint64_t BufferText::char_offset_for_byte(std::uint64_t byte) const {
  const std::uint64_t target = byte_offset_for_char(start_) + byte;
  auto cursor = chunks().cursor<Pair<ByteOffset, TextSummary>>();
  cursor.seek(ByteOffset{target}, Bias::Right);
  const TextSummary& before = cursor.position().second;
  const TextChunk* chunk = cursor.item();
  const std::uint64_t width = chunk != nullptr && chunk->kind == TextChunk::Kind::Chars ? chunk->char_size : 1;
  // The division rounds down, so a byte inside a character gives that character. In a text of "ab"
  // and then three-byte characters, byte 6 gives 2 + (6 - 2) / 3 = 3.
  return before.chars + (target - before.bytes) / width - start_;
}

Point BufferText::point_for_offset(std::uint64_t offset) const {
  auto cursor = chunks().cursor<Pair<CharOffset, TextSummary>>();
  const auto exact = [&](std::uint64_t target) {
    cursor.seek(CharOffset{target}, Bias::Right);
    const TextSummary& before = cursor.position().second;
    // A chunk holds no line break before its end, so the characters left after the seek are all
    // columns of one row.
    return Point{before.lines.row, before.lines.column + static_cast<std::uint32_t>(target - before.chars)};
  };
  const Point end = exact(start_ + offset);
  const Point start = exact(start_);
  // The start shifts columns on its own row only. For a range that starts at row 3, column 5 of
  // the storage, (3, 9) becomes (0, 4) and (5, 2) becomes (2, 2).
  if (end.row == start.row) return Point{0, end.column - start.column};
  return Point{end.row - start.row, end.column};
}

std::uint64_t BufferText::offset_for_point(Point point) const {
  auto chars = chunks().cursor<Pair<CharOffset, Point>>();
  chars.seek(CharOffset{start_}, Bias::Right);
  const Point start{chars.position().second.row,
                    chars.position().second.column + static_cast<std::uint32_t>(start_ - chars.position().first.value)};
  const Point target = start + point;
  auto rows = chunks().cursor<Pair<Point, CharOffset>>();
  rows.seek(target, Bias::Right);
  std::uint64_t offset = rows.position().second.value;
  const TextChunk* chunk = rows.item();
  // A column past the end of a row lands on the newline chunk and stays in front of it: in
  // "ab\ncd" the point (0, 9) gives offset 2.
  if (chunk != nullptr && chunk->kind == TextChunk::Kind::Chars && rows.position().first.row == target.row) {
    offset += std::min<std::uint64_t>(target.column - rows.position().first.column, chunk->len);
  }
  // The rows were searched in the whole storage, so the result is held within this range before it
  // is made relative.
  return std::clamp(offset, start_, end_) - start_;
}

std::uint32_t BufferText::line_len(std::uint32_t row) const {
  auto first = chunks().cursor<Pair<CharOffset, Point>>();
  first.seek(CharOffset{start_}, Bias::Right);
  const std::uint32_t s = first.position().second.row;
  auto rows = chunks().cursor<Pair<Point, CharOffset>>();
  rows.seek(Point{s + row, 0}, Bias::Right);
  const std::uint64_t row_start = rows.position().second.value;
  // The left bias stops in front of the newline that ends the row, so the break is not counted in
  // its length.
  const std::uint64_t len = rows.summary<CharOffset>(Point{s + row + 1, 0}, Bias::Left).value;
  const std::uint64_t row_end = row_start + len;
  // The storage row may reach beyond this range on both sides. A row of 10 characters from offset
  // 20, seen through the range 23 to 27, loses 3 before and 3 after and has length 4.
  const std::uint64_t before = saturating_sub(start_, row_start);
  const std::uint64_t after = saturating_sub(row_end, end_);
  return static_cast<std::uint32_t>(saturating_sub(saturating_sub(len, before), after));
}

Point BufferText::rightmost_point() const {
  const Point end = point_for_offset(len());
  // The first and last rows may be cut by the range and are measured on their own; the rows
  // between are whole, so the tree's summary can answer for them.
  std::array<Point, 3> candidates{};
  std::size_t count = 0;
  candidates[count++] = end;
  if (end.row > 0) candidates[count++] = Point{0, line_len(0)};
  if (end.row > 1) {
    auto first = chunks().cursor<Pair<CharOffset, Point>>();
    first.seek(CharOffset{start_}, Bias::Right);
    const std::uint32_t s = first.position().second.row;
    auto rows = chunks().cursor<Pair<Point, CharOffset>>();
    rows.seek(Point{s + 1, 0}, Bias::Right);
    const TextSummary middle = rows.summary<TextSummary>(Point{s + end.row, 0}, Bias::Left);
    // The summary starts at the second row of the range, so its row 0 is row 1 here.
    candidates[count++] = Point{middle.rightmost_point.row + 1, middle.rightmost_point.column};
  }
  Point best = candidates[0];
  for (std::size_t i = 1; i < count; ++i) {
    // Equal widths go to the later candidate, so a middle row wins over the first, and the first
    // over the last.
    if (candidates[i].column >= best.column) best = candidates[i];
  }
  return best;
}

// Restyles and edits cut fragments all the time: one seek to the start, whole chunks summed on
// the way to the end, and the partial chunks at both ends by arithmetic (a chunk is one width
// without a line break, or a line break alone).
void BufferText::measure() {
  // A reversed range becomes empty, which keeps len() from wrapping.
  end_ = std::max(start_, end_);
  const auto& root = chunks().root();
  if (root.is_leaf() && root.count == 1 && root.item(0).kind == TextChunk::Kind::Chars) {
    const TextChunk& chunk = root.item(0);
    start_byte_ = std::min(start_, chunk.len) * chunk.char_size;
    end_byte_ = std::min(end_, chunk.len) * chunk.char_size;
    const auto n = static_cast<std::uint32_t>(len());
    summary_ = TextSummary{len(), end_byte_ - start_byte_, Point{0, n}, n, Point{0, n}};
    return;
  }
  summary_ = TextSummary{};
  auto cursor = chunks().cursor<Pair<CharOffset, ByteOffset>>();
  cursor.seek(CharOffset{start_}, Bias::Right);
  const TextChunk* chunk = cursor.item();
  if (chunk == nullptr) {
    // The range starts after the last chunk: it is empty, with both byte ends at the end of the
    // storage.
    start_byte_ = end_byte_ = chunks().summary().bytes;
    return;
  }
  const auto part = [](const TextChunk& of, std::uint64_t n) {
    return of.kind == TextChunk::Kind::Newline ? of.summary() : TextChunk::chars(of.char_size, n).summary();
  };
  const std::uint64_t chunk_start = cursor.position().first.value;
  start_byte_ = cursor.position().second.value + (start_ - chunk_start) * chunk->char_size;
  if (start_ == end_) {
    end_byte_ = start_byte_;
    return;
  }
  if (chunk_start < start_) {
    const std::uint64_t chunk_end = chunk_start + chunk->len;
    // The first chunk is cut at its front, and also at its back when the range ends inside it;
    // then the work is done. Otherwise the cursor must step past it, or the sum below would count
    // it again.
    summary_ += part(*chunk, std::min(chunk_end, end_) - start_);
    if (chunk_end >= end_) {
      end_byte_ = start_byte_ + summary_.bytes;
      return;
    }
    cursor.next();
  }
  // Sums the chunks that fit whole before the end, which leaves the cursor on the one that may be
  // cut. In "aé\nbcd" the range 1 to 5 takes "é" and the newline here, 3 bytes, then 2 from the
  // last chunk: bytes 1 to 6.
  summary_ += cursor.summary<TextSummary>(CharOffset{end_}, Bias::Right);
  if (const TextChunk* last = cursor.item(); last != nullptr && cursor.position().first.value < end_) {
    summary_ += part(*last, end_ - cursor.position().first.value);
  }
  end_byte_ = start_byte_ + summary_.bytes;
}

}  // namespace kivo::editor::buffer
