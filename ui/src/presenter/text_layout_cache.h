// The per-window cache of laid-out text: single lines and wrapped frames.
//
// Each half keeps the entries used this frame and those of the frame before; `finish_frame`
// turns this frame's entries into the previous ones, so a text shown in consecutive frames is
// shaped once and a text that left the window is dropped one frame later. Results are shared,
// immutable values.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_layout/text_layout.h"

namespace kivoui::presenter {

using SharedLine = std::shared_ptr<const text_layout::Line>;
using SharedFrame = std::shared_ptr<const text_layout::TextFrame>;

// Everything a layout depends on. Floats compare equal when both are NaN, so every key equals
// itself and can live in a hash map.
struct TextLayoutKey {
  enum class Kind : std::uint8_t { line = 0, frame = 1 };

  std::string text;
  text_layout::LineStyle style;
  std::vector<text_layout::StyleRun> runs;
  float max_width = 0;
  Kind kind = Kind::line;
  std::uint8_t clip_setting = 0;  // lines
  float max_height = 0;           // frames
  std::uint8_t alignment = 0;     // frames
  std::optional<float> first_line_width;  // frames

  friend bool operator==(const TextLayoutKey& a, const TextLayoutKey& b);
};

// A key that borrows its text and runs: a layout found in the cache, as most are at every
// frame, is found without copying them.
struct TextLayoutKeyView {
  std::string_view text;
  const text_layout::LineStyle& style;
  std::span<const text_layout::StyleRun> runs;
  float max_width = 0;
  TextLayoutKey::Kind kind = TextLayoutKey::Kind::line;
  std::uint8_t clip_setting = 0;
  float max_height = 0;
  std::uint8_t alignment = 0;
  std::optional<float> first_line_width;

  TextLayoutKeyView(const TextLayoutKey& key);  // NOLINT(google-explicit-constructor): a key is its own view
  TextLayoutKeyView(std::string_view text, const text_layout::LineStyle& style, std::span<const text_layout::StyleRun> runs,
                    float max_width, TextLayoutKey::Kind kind, std::uint8_t clip_setting, float max_height,
                    std::uint8_t alignment, std::optional<float> first_line_width);
  TextLayoutKey owned() const;
  friend bool operator==(const TextLayoutKeyView& a, const TextLayoutKeyView& b);
};

struct TextLayoutKeyHash {
  using is_transparent = void;
  std::size_t operator()(const TextLayoutKeyView& key) const;
};

struct TextLayoutKeyEqual {
  using is_transparent = void;
  bool operator()(const TextLayoutKeyView& a, const TextLayoutKeyView& b) const { return a == b; }
};

class TextLayoutCache {
 public:
  // Lays the line out through `layout` unless this or the last frame already did.
  SharedLine layout_line(text_layout::TextLayout& layout, std::string_view text, const text_layout::LineStyle& style,
                         std::span<const text_layout::StyleRun> runs, float max_width, std::uint8_t clip_setting);
  SharedFrame layout_text(text_layout::TextLayout& layout, std::string_view text, const text_layout::LineStyle& style,
                          std::span<const text_layout::StyleRun> runs, float max_width, float max_height,
                          std::uint8_t alignment, std::optional<float> first_line_width);

  void finish_frame();
  // Drops every layout that used the font, so that the next request shapes the text again.
  void forget_font(fonts::FontId font);
  // Drops every layout of the text (a fallback font for one of its characters arrived).
  void forget_text(std::string_view text);

  std::size_t size() const;

 private:
  template <class Value>
  struct Half {
    using Map = std::unordered_map<TextLayoutKey, Value, TextLayoutKeyHash, TextLayoutKeyEqual>;
    mutable std::shared_mutex current_lock;
    Map current;
    Map previous;  // under `mutex_`
  };

  template <class Value, class Compute>
  Value lookup(Half<Value>& half, const TextLayoutKeyView& key, Compute&& compute);

  mutable std::mutex mutex_;  // the previous-frame maps and insertions
  Half<SharedLine> lines_;
  Half<SharedFrame> frames_;
};

}  // namespace kivoui::presenter
