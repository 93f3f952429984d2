// The font database the font cache owns: loading, ids, selection, system fonts and fallback,
// measurements, rasterisation, and the text-layout interface.
//
// fontconfig lists the installed fonts and proposes fallbacks, HarfBuzz reads the OpenType tables
// and shapes, FreeType rasterises. Locks: the font-system lock (faces) and the `font_id_map` lock;
// loading takes them in that order, queries take one at a time; rasterising takes the scratch lock
// before the font-system lock. Everything except family loading needs only shared access, so the
// backend may be used from any thread. Log target `kivoui::fonts`.
#pragma once

#include <any>
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/face_database.h"
#include "fonts/sharded_map.h"
#include "fonts/types.h"
#include "text_layout/text_layout.h"

namespace kivoui::text_layout {
class LineLayouter;
}

namespace kivoui::fonts {

// One face to load: where its data is, and whether validation found it monospaced.
struct FontHandle {
  FontSource source;
  bool monospace = false;
};

struct EnumeratedFamily {
  std::string name;
  bool monospace = false;
  std::vector<FontHandle> handles;
};

struct SystemFont {
  bool loaded = false;
  FamilyId id = 0;
  std::string name;
  bool monospace = false;
};

class FontBackend : public text_layout::TextLayout {
 public:
  FontBackend();
  ~FontBackend() override;

  std::expected<FamilyId, FontError> load_family_from_bytes(std::string name, const std::vector<SharedBytes>& fonts);
  std::expected<FamilyId, FontError> load_system_family(const std::string& name);
  // A job for a background thread; its boxed result goes to `load_system_families`.
  std::function<std::any()> enumerate_system_fonts() const;
  std::vector<SystemFont> load_system_families(std::any boxed);
  std::optional<FamilyId> family_id_for_name(std::string_view name) const;
  std::optional<std::string> family_name(FamilyId id) const;
  FontId select_font(FamilyId family, Style style, Weight weight);
  // With `color_only`, colour fonts alone, the desktop's emoji family first: an emoji shown
  // as a picture rather than as the text font's outline.
  std::vector<FontId> fallback_fonts(char32_t ch, FontId font, bool color_only = false);
  Metrics metrics(FontId font);
  std::optional<std::uint16_t> advance(FontId font, GlyphId glyph);
  std::expected<RasterBounds, FontError> raster_bounds(FontId font, float font_size, GlyphId glyph, float scale);
  std::expected<FontUnitBounds, FontError> typographic_bounds(FontId font, GlyphId glyph);
  std::expected<RasterizedGlyph, FontError> rasterize(FontId font, float font_size, GlyphId glyph, float scale,
                                                      std::uint8_t variant, std::uint8_t mode,
                                                      std::uint8_t raster_format);
  std::optional<GlyphId> glyph_for_char(FontId font, char32_t ch);
  text_layout::TextLayout& text_layout() { return *this; }

  text_layout::Line layout_line(std::string_view text, const text_layout::LineStyle& style,
                                std::span<const text_layout::StyleRun> runs, float max_width,
                                std::uint8_t clip_setting) override;
  text_layout::TextFrame layout_text(std::string_view text, const text_layout::LineStyle& style,
                                     std::span<const text_layout::StyleRun> runs, float max_width, float max_height,
                                     std::uint8_t alignment, std::optional<float> first_line_width) override;

  // "Font(id=3, internal=7, family=Hack, loaded=true)".
  std::string describe_font(FontId font) const;
  std::expected<FontId, FontError> load_font(const FontHandle& handle);
  std::expected<FamilyId, FontError> load_family(std::string name, const std::vector<FontHandle>& handles);

  // Printable ASCII in a face without lookups for it is shaped without HarfBuzz (same result);
  // off sends all text through HarfBuzz, to compare the two.
  void set_plain_ascii_shaping(bool enabled) { plain_ascii_shaping_ = enabled; }
  // Whether the font's face shapes printable ASCII to its nominal glyphs.
  bool shapes_plain_ascii_nominally(FontId font);
  // The nominal glyphs of printable ASCII when the line layout would draw such text in this font
  // straight from them (the face has no lookups for it and the fast path is on); null otherwise.
  // The table lives as long as the backend.
  const PlainAscii* plain_ascii_glyphs(FontId font);

  // For the line layout: the face behind a font, and the font of a face.
  std::optional<FaceDbId> face_of(FontId font) const;
  std::optional<FontId> font_of(FaceDbId face) const;

 private:
  friend class text_layout::LineLayouter;
  struct Family {
    std::string name;
    std::vector<FontId> fonts;  // never empty
  };
  struct SourceKey {
    std::filesystem::path path;
    std::uint32_t face_index = 0;
    bool operator==(const SourceKey&) const = default;
  };
  struct SourceKeyHash {
    std::size_t operator()(const SourceKey& key) const;
  };
  struct SelectKey {
    FamilyId family;
    Style style;
    Weight weight;
    bool operator==(const SelectKey&) const = default;
  };
  struct SelectKeyHash {
    std::size_t operator()(const SelectKey& k) const {
      return std::hash<std::uint64_t>{}(k.family * 64 + static_cast<unsigned>(k.style) * 16 +
                                        static_cast<unsigned>(k.weight));
    }
  };

  // Runs a measurement on a face under the font-system read lock; logs and answers `fallback`
  // when the face's data is gone.
  template <typename R, typename F>
  R with_face(FontId font, R fallback, F&& measure);

  mutable std::shared_mutex families_lock_;
  std::map<FamilyId, Family> families_;
  ShardedMap<SelectKey, FontId, SelectKeyHash> select_table_;
  ShardedMap<SourceKey, FontId, SourceKeyHash> source_table_;
  mutable std::shared_mutex font_system_lock_;
  FaceDatabase database_;
  mutable std::shared_mutex font_id_map_lock_;
  std::unordered_map<FontId, FaceDbId> face_by_font_;
  std::unordered_map<FaceDbId, FontId> font_by_face_;
  std::mutex scratch_lock_;
  // Fallback faces found for characters, by file and index: loaded once, then reused.
  std::mutex fallback_lock_;
  std::unordered_map<std::string, std::optional<FontId>> fallback_by_file_;
  // The face that draws a character a font lacks, as the line layout found it.
  ShardedMap<std::pair<FontId, char32_t>, std::optional<FontId>, PairHash> layout_fallback_;
  std::once_flag default_face_once_;
  std::optional<FontId> default_font_;
  bool plain_ascii_shaping_ = true;
};

// Path key hashing by this platform's rules: empty and "." components are skipped and repeated
// separators collapse, so different spellings of one path hash alike.
std::size_t hash_font_file_key(const std::filesystem::path& path, std::uint32_t face_index);

}  // namespace kivoui::fonts
