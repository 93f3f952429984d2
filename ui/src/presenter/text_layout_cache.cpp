/*
 * Caches laid-out lines and text frames for as long as successive frames keep using them. Each
 * kind has a current and a previous map: lookup serves from current, moves a hit in previous over
 * to current, and computes only when both miss. finish_frame turns current into previous, which
 * discards what went unused for a whole frame. Lookups use a borrowed key view, and an owned key
 * is built only when a new result is stored. mutex_ guards the previous maps and orders the
 * writers, while a lock per kind lets readers of current run side by side.
 */
#include "presenter/text_layout_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace kivoui::presenter {

namespace {

// NaN counts as equal to NaN here; with plain == a key holding one would never be found again.
bool same_float(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Must agree with same_float: floats that compare equal there need equal bits here. Hence all NaNs
// share one value, and so do 0 and -0, whose raw bits differ.
std::size_t float_bits(float f) {
  if (std::isnan(f)) return 0x7fc00000u;
  if (f == 0) return 0;  // -0 equals 0
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

TextLayoutKeyView::TextLayoutKeyView(const TextLayoutKey& key)
    : TextLayoutKeyView(key.text, key.style, key.runs, key.max_width, key.kind, key.clip_setting, key.max_height,
                        key.alignment, key.first_line_width) {}

TextLayoutKeyView::TextLayoutKeyView(std::string_view text, const text_layout::LineStyle& style,
                                     std::span<const text_layout::StyleRun> runs, float max_width,
                                     TextLayoutKey::Kind kind, std::uint8_t clip_setting, float max_height,
                                     std::uint8_t alignment, std::optional<float> first_line_width)
    : text(text),
      style(style),
      runs(runs),
      max_width(max_width),
      kind(kind),
      clip_setting(clip_setting),
      max_height(max_height),
      alignment(alignment),
      first_line_width(first_line_width) {}

// Copies the text and the runs, which the view only borrows, so the stored key can outlive the
// caller's buffers.
TextLayoutKey TextLayoutKeyView::owned() const {
  return TextLayoutKey{std::string(text), style,      {runs.begin(), runs.end()}, max_width, kind, clip_setting,
                       max_height,        alignment, first_line_width};
}

bool operator==(const TextLayoutKeyView& a, const TextLayoutKeyView& b) {
  auto same_optional = [](const std::optional<float>& x, const std::optional<float>& y) {
    return x.has_value() == y.has_value() && (!x || same_float(*x, *y));
  };
  // Floats go through same_float and the rest through ==. A change to what counts as equal must be
  // matched in TextLayoutKeyHash, or equal keys may land in different buckets.
  return a.kind == b.kind && a.text == b.text && same_float(a.style.font_size, b.style.font_size) &&
         same_float(a.style.line_height_ratio, b.style.line_height_ratio) &&
         same_float(a.style.baseline_ratio, b.style.baseline_ratio) && same_float(a.max_width, b.max_width) &&
         a.clip_setting == b.clip_setting && same_float(a.max_height, b.max_height) && a.alignment == b.alignment &&
         same_optional(a.first_line_width, b.first_line_width) && std::ranges::equal(a.runs, b.runs);
}

bool operator==(const TextLayoutKey& a, const TextLayoutKey& b) { return TextLayoutKeyView(a) == TextLayoutKeyView(b); }

std::size_t TextLayoutKeyHash::operator()(const TextLayoutKeyView& k) const {
  std::size_t seed = std::hash<std::string_view>{}(k.text);
  for (float f : {k.style.font_size, k.style.line_height_ratio, k.style.baseline_ratio, k.max_width, k.max_height})
    mix(seed, float_bits(f));
  // The shifts keep the two 8-bit fields apart: a kind of 1, a clip setting of 2 and an alignment
  // of 3 give 65536 + 512 + 3 = 66051.
  mix(seed, static_cast<std::size_t>(k.kind) << 16 | std::size_t{k.clip_setting} << 8 | k.alignment);
  // The + 1 separates a width of 0, which mixes in 1, from no width, which mixes in 0.
  mix(seed, k.first_line_width ? float_bits(*k.first_line_width) + 1 : 0);
  // Hashing just these three fields is enough, because equality compares the runs in full and
  // sorts out any collision.
  for (const auto& run : k.runs) {
    mix(seed, run.start);
    mix(seed, run.end);
    mix(seed, run.family);
  }
  return seed;
}

template <class Value, class Compute>
Value TextLayoutCache::lookup(Half<Value>& half, const TextLayoutKeyView& key, Compute&& compute) {
  {
    // The fast path for a hit in current, shared among readers. The lock is released at the end of
    // this block, before mutex_ is taken; a reader that kept it while waiting for mutex_ would
    // block a writer that holds mutex_ and waits for this lock.
    std::shared_lock read(half.current_lock);
    if (auto it = half.current.find(key); it != half.current.end()) return it->second;
  }
  std::lock_guard guard(mutex_);
  if (auto it = half.previous.find(key); it != half.previous.end()) {
    // Extracting the node carries the key and value over without copying the key or its text. The
    // value is copied out first, because the node is empty once it has been inserted.
    auto node = half.previous.extract(it);
    Value value = node.mapped();
    std::unique_lock write(half.current_lock);
    half.current.insert(std::move(node));
    return value;
  }
  // Runs under mutex_, so misses are computed one at a time, but without current_lock, so hits in
  // current go on meanwhile. The write lock is held only to store the result.
  Value value = compute();
  std::unique_lock write(half.current_lock);
  half.current.insert_or_assign(key.owned(), value);
  return value;
}

SharedLine TextLayoutCache::layout_line(text_layout::TextLayout& layout, std::string_view text,
                                        const text_layout::LineStyle& style,
                                        std::span<const text_layout::StyleRun> runs, float max_width,
                                        std::uint8_t clip_setting) {
  // The key and the computation both use the stripped text and the adjusted runs, so text with and
  // without the leading mark can share an entry. stripped has to stay alive through the lookup,
  // since used may point into it.
  auto stripped = text_layout::strip_leading_bom(text, runs);
  std::span<const text_layout::StyleRun> used = stripped.shifted_runs ? *stripped.shifted_runs : runs;
  // Height, alignment and first-line width play no part in a single line and are held constant, so
  // they cannot split equal lines into separate entries.
  const TextLayoutKeyView key{stripped.text, style, used, max_width, TextLayoutKey::Kind::line, clip_setting,
                              0,             0,     std::nullopt};
  return lookup(lines_, key, [&] {
    return std::make_shared<const text_layout::Line>(layout.layout_line(stripped.text, style, used, max_width, clip_setting));
  });
}

SharedFrame TextLayoutCache::layout_text(text_layout::TextLayout& layout, std::string_view text,
                                         const text_layout::LineStyle& style,
                                         std::span<const text_layout::StyleRun> runs, float max_width,
                                         float max_height, std::uint8_t alignment,
                                         std::optional<float> first_line_width) {
  auto stripped = text_layout::strip_leading_bom(text, runs);
  std::span<const text_layout::StyleRun> used = stripped.shifted_runs ? *stripped.shifted_runs : runs;
  // The clip setting is fixed at 0, as layout_text takes none.
  const TextLayoutKeyView key{stripped.text, style, used, max_width, TextLayoutKey::Kind::frame, 0,
                              max_height,    alignment, first_line_width};
  return lookup(frames_, key, [&] {
    return std::make_shared<const text_layout::TextFrame>(
        layout.layout_text(stripped.text, style, used, max_width, max_height, alignment, first_line_width));
  });
}

void TextLayoutCache::finish_frame() {
  std::lock_guard guard(mutex_);
  // A layout made in frame 1 sits in previous during frame 2. If frame 2 asks for it, it returns
  // to current and survives; if not, the next roll overwrites previous and drops it.
  auto roll = [](auto& half) {
    std::unique_lock write(half.current_lock);
    half.previous = std::move(half.current);
    // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
    half.current.clear();
  };
  roll(lines_);
  roll(frames_);
}

// A font changes rarely, text every frame: the layouts of a font are found by looking through
// them all here rather than by an index kept up to date at every frame.
void TextLayoutCache::forget_font(fonts::FontId font) {
  // Looks at the runs of the finished line, which name the fonts actually used, rather than at the
  // key, whose runs name a family.
  auto uses = [font](const text_layout::Line& line) {
    return std::any_of(line.runs.begin(), line.runs.end(), [font](const auto& run) { return run.font_id == font; });
  };
  auto line_uses = [&](const auto& entry) { return uses(*entry.second); };
  auto frame_uses = [&](const auto& entry) { return std::any_of(entry.second->lines.begin(), entry.second->lines.end(), uses); };
  // The order is mutex_, then lines, then frames, as in forget_text and size. Taking these locks
  // in another order elsewhere could deadlock.
  std::lock_guard guard(mutex_);
  std::unique_lock write_lines(lines_.current_lock);
  std::unique_lock write_frames(frames_.current_lock);
  std::erase_if(lines_.current, line_uses);
  std::erase_if(lines_.previous, line_uses);
  std::erase_if(frames_.current, frame_uses);
  std::erase_if(frames_.previous, frame_uses);
}

void TextLayoutCache::forget_text(std::string_view text) {
  std::lock_guard guard(mutex_);
  std::unique_lock write_lines(lines_.current_lock);
  std::unique_lock write_frames(frames_.current_lock);
  // Matches the whole stored text, which is the text after its leading mark was stripped, whatever
  // the style, width or other settings of the entry.
  auto drop = [&](auto& map) { std::erase_if(map, [&](const auto& entry) { return entry.first.text == text; }); };
  drop(lines_.current);
  drop(lines_.previous);
  drop(frames_.current);
  drop(frames_.previous);
}

// Counts both generations of both kinds, so layouts waiting in previous to be reused or dropped
// are included.
std::size_t TextLayoutCache::size() const {
  std::lock_guard guard(mutex_);
  std::shared_lock read_lines(lines_.current_lock);
  std::shared_lock read_frames(frames_.current_lock);
  return lines_.current.size() + lines_.previous.size() + frames_.current.size() + frames_.previous.size();
}

}  // namespace kivoui::presenter
