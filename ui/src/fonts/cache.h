// The UI framework's single entry point to fonts, a singleton model over the font backend.
//
// Every answer is memoised in a sharded concurrent table: the first comes from the backend, the
// rest from the table, so text layout, the terminal grid and the glyph renderer pay one hash
// lookup per question. Operations need only shared access and may be called from any thread;
// a miss keeps its shard locked while the backend answers (backend locks come after it).
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fonts/font_backend.h"
#include "fonts/sharded_map.h"
#include "fonts/types.h"
#include "log.h"

namespace kivoui::fonts {

// A downloadable fallback family named for a character.
struct FallbackFamily {
  std::string name;
  std::vector<std::string> urls;
};

// Names the downloadable family that can draw a character, if any.
class ExternalFallbackProvider {
 public:
  virtual ~ExternalFallbackProvider() = default;
  virtual std::optional<FallbackFamily> family_for(char32_t ch) const = 0;
};

// What to do again once a fallback family is loaded: a glyph lookup or a text layout.
struct PendingGlyphLookup {
  FontId font;
  char32_t ch;
  bool operator==(const PendingGlyphLookup&) const = default;
};
struct PendingTextLayout {
  std::string text;
  std::vector<text_layout::StyleRun> runs;
  bool operator==(const PendingTextLayout&) const = default;
};
using PendingRequest = std::variant<PendingGlyphLookup, PendingTextLayout>;
// The requests waiting for one family, in the order they were recorded.
using PendingFallback = std::pair<FallbackFamily, std::vector<PendingRequest>>;

struct RasterBoundsKey {
  GlyphKey glyph;
  float scale = 0;
  std::uint8_t mode = 0;
  bool operator==(const RasterBoundsKey& o) const;
};
struct RasterBoundsKeyHash {
  std::size_t operator()(const RasterBoundsKey& k) const;
};

class Cache {
 public:
  explicit Cache(std::unique_ptr<FontBackend> backend);

  FontId select_font(FamilyId family, Properties properties);
  std::optional<std::pair<FontId, GlyphId>> glyph_for_char(FontId font, char32_t ch, bool include_fallback);
  std::expected<RectF, FontError> glyph_typographic_bounds(FontId font, float font_size, GlyphId glyph);
  std::expected<float, FontError> glyph_advance(FontId font, float font_size, GlyphId glyph);
  std::expected<RasterBounds, FontError> raster_bounds(const GlyphKey& key, float scale, std::uint8_t mode);
  float em_width(FamilyId family, float font_size);
  // Distance from the top of a line to its baseline: the em box sits centred in the line
  // (font size x line-height ratio tall) and the baseline lies `baseline_ratio` down the em.
  static float baseline_offset(float font_size, float line_height_ratio, float baseline_ratio) {
    return (font_size * line_height_ratio - font_size) / 2 + font_size * baseline_ratio;
  }
  Metrics metrics(FontId font);

  // The installed families, enumerated once in the background. `Cx` is the cache's model context:
  // `cx.spawn(work, done)` runs `work` on a worker and `done(cache, result, cx)` on the UI thread.
  template <class Cx>
  std::shared_future<std::optional<std::vector<SystemFont>>> load_fonts_async(Cx& cx);
  const std::optional<std::vector<SystemFont>>& system_fonts() const { return system_fonts_; }

  void record_pending_fallback(char32_t ch, PendingRequest request);
  // Takes every pending request, grouped by fallback family (one entry per family name).
  std::vector<PendingFallback> take_pending_fallbacks();
  void set_external_fallback_provider(std::shared_ptr<const ExternalFallbackProvider> provider);
  void add_loaded_fallback_family(std::string name, FamilyId family);
  std::optional<FamilyId> loaded_fallback_family(const std::string& name);
  // Forgets a remembered glyph lookup so that the next one searches again.
  void forget_glyph(FontId font, char32_t ch);

  FontBackend& backend() { return *backend_; }

 private:
  struct CharKeyHash {
    std::size_t operator()(const std::pair<FontId, char32_t>& k) const { return PairHash{}(k); }
  };
  using GlyphLookup = std::optional<std::pair<FontId, GlyphId>>;

  std::optional<std::vector<SystemFont>> system_fonts_;
  ShardedMap<std::pair<FamilyId, std::uint16_t>, FontId, PairHash> select_table_;
  ShardedMap<FontId, Properties> font_properties_;
  std::unique_ptr<FontBackend> backend_;
  ShardedMap<FontId, Metrics> metrics_;
  ShardedMap<std::pair<FontId, char32_t>, GlyphLookup, CharKeyHash> glyphs_;
  ShardedMap<std::pair<FontId, GlyphId>, std::variant<std::uint16_t, std::string>, PairHash> advances_;
  ShardedMap<std::pair<FontId, GlyphId>, std::variant<FontUnitBounds, std::string>, PairHash> bounds_;
  ShardedMap<RasterBoundsKey, std::variant<RasterBounds, std::string>, RasterBoundsKeyHash> raster_bounds_;

  std::mutex fallback_lock_;
  std::map<std::string, FamilyId> loaded_fallback_families_;
  std::vector<PendingFallback> pending_;
  std::shared_ptr<const ExternalFallbackProvider> provider_;
};

template <class Cx>
std::shared_future<std::optional<std::vector<SystemFont>>> Cache::load_fonts_async(Cx& cx) {
  using Result = std::optional<std::vector<SystemFont>>;
  if (system_fonts_) {
    std::promise<Result> ready;
    ready.set_value(system_fonts_);
    return ready.get_future().share();
  }
  kivo::log::get("kivoui::fonts")->info("Computing available system fonts");
  auto slot = std::make_shared<std::promise<Result>>();
  auto future = slot->get_future().share();
  auto enumerate = backend_->enumerate_system_fonts();
  cx.spawn([enumerate = std::move(enumerate)]() mutable { return enumerate(); },
           [slot](Cache& cache, std::any boxed, auto&) {
             cache.system_fonts_ = cache.backend_->load_system_families(std::move(boxed));
             slot->set_value(cache.system_fonts_);
           });
  return future;
}

}  // namespace kivoui::fonts
