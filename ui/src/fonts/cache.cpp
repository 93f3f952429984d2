/*
 * Answers font questions from tables and asks the backend on a miss, remembering failures as well
 * as results. Advances and typographic bounds are kept in font units and scaled per call, while
 * raster bounds are stored per size and scale. A glyph lookup that may fall back tries the font
 * itself, then a loaded external family, then the system's fallback fonts. Characters whose
 * external family is not yet loaded are queued until take_pending_fallbacks collects them; one
 * mutex guards the provider, the loaded families and that queue.
 */
#include "fonts/cache.h"

#include <bit>
#include <cmath>

#include "fatal.h"

namespace kivoui::fonts {

namespace {

// Gives equal keys equal bits. All NaNs become one pattern, since a NaN never equals itself and
// its entry could not be found again; -0 and +0 compare equal but differ in bits, so both become
// 0.
std::uint32_t float_key(float f) { return std::isnan(f) ? 0x7fc00000u : f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f); }

}  // namespace

bool RasterBoundsKey::operator==(const RasterBoundsKey& o) const {
  return glyph.font_id == o.glyph.font_id && glyph.glyph_id == o.glyph.glyph_id &&
         float_key(glyph.font_size) == float_key(o.glyph.font_size) && float_key(scale) == float_key(o.scale) &&
         mode == o.mode;
}

// Hashes the floats through float_key, as equality does; raw bits would let equal keys hash
// differently.
std::size_t RasterBoundsKeyHash::operator()(const RasterBoundsKey& k) const {
  return std::hash<std::uint64_t>{}(k.glyph.font_id * 1000003u ^ k.glyph.glyph_id) ^
         (std::hash<std::uint64_t>{}((std::uint64_t{float_key(k.glyph.font_size)} << 32) | float_key(k.scale)) << 1) ^
         k.mode;
}

Cache::Cache(std::unique_ptr<FontBackend> backend) : backend_(std::move(backend)) {}

FontId Cache::select_font(FamilyId family, Properties p) {
  // Style goes above the low 8 bits and weight into them, so values 1 and 4 pack to 0x0104. A
  // weight over 255 would run into the style bits.
  const std::uint16_t packed = static_cast<std::uint16_t>(static_cast<unsigned>(p.style) << 8 | static_cast<unsigned>(p.weight));
  return select_table_.get_or_compute({family, packed}, [&] {
    const FontId font = backend_->select_font(family, p.style, p.weight);
    // Recorded so that glyph_for_char can later ask a fallback family for the same style and
    // weight.
    font_properties_.insert(font, p);
    return font;
  });
}

Metrics Cache::metrics(FontId font) {
  return metrics_.get_or_compute(font, [&] { return backend_->metrics(font); });
}

std::optional<std::pair<FontId, GlyphId>> Cache::glyph_for_char(FontId font, char32_t ch, bool include_fallback) {
  // The outer optional says whether the question was answered before, the inner one whether a
  // glyph was found. This uses get and insert instead of get_or_compute because the fallback
  // search calls back into the same table, which must not happen with a shard locked.
  if (auto known = glyphs_.get({font, ch})) return *known;
  if (auto glyph = backend_->glyph_for_char(font, ch)) {
    GlyphLookup found = std::pair{font, *glyph};
    glyphs_.insert({font, ch}, found);
    return found;
  }
  if (!include_fallback) {
    glyphs_.insert({font, ch}, std::nullopt);
    return std::nullopt;
  }
  record_pending_fallback(ch, PendingGlyphLookup{font, ch});
  GlyphLookup external;
  std::shared_ptr<const ExternalFallbackProvider> provider;
  {
    std::lock_guard lock(fallback_lock_);
    // Copying the pointer keeps the provider alive while it is called without the lock, even if
    // another thread replaces it.
    provider = provider_;
  }
  if (provider) {
    if (auto family = provider->family_for(ch)) {
      std::optional<FamilyId> loaded;
      {
        std::lock_guard lock(fallback_lock_);
        if (auto it = loaded_fallback_families_.find(family->name); it != loaded_fallback_families_.end())
          loaded = it->second;
      }
      auto properties = font_properties_.get(font);
      // Passing false limits the search to that one font, so fallbacks do not nest.
      if (loaded && properties) external = glyph_for_char(select_font(*loaded, *properties), ch, false);
    }
  }
  GlyphLookup system;
  for (FontId fallback : backend_->fallback_fonts(ch, font)) {
    system = glyph_for_char(fallback, ch, false);
    if (system) break;
  }
  // An external glyph wins over a system one. The answer is stored under the font first asked for,
  // even when empty, so forget_glyph must drop it before a newly loaded family can be noticed.
  GlyphLookup result = external ? external : system;
  glyphs_.insert({font, ch}, result);
  return result;
}

void Cache::forget_glyph(FontId font, char32_t ch) { glyphs_.erase({font, ch}); }

std::expected<RectF, FontError> Cache::glyph_typographic_bounds(FontId font, float font_size, GlyphId glyph) {
  auto stored = bounds_.get_or_compute({font, glyph}, [&]() -> std::variant<FontUnitBounds, std::string> {
    auto b = backend_->typographic_bounds(font, glyph);
    if (!b) return b.error().message;
    return *b;
  });
  if (const auto* error = std::get_if<std::string>(&stored)) return std::unexpected(FontError{*error});
  const auto& b = std::get<FontUnitBounds>(stored);
  // One stored entry serves all sizes: at 1000 units per em and size 20 the scale is 0.02, so a
  // min_x of 50 becomes 1.
  const float scale = font_size / static_cast<float>(metrics(font).units_per_em);
  return RectF{static_cast<float>(b.min_x) * scale, static_cast<float>(b.min_y) * scale,
               static_cast<float>(b.max_x) * scale, static_cast<float>(b.max_y) * scale};
}

std::expected<float, FontError> Cache::glyph_advance(FontId font, float font_size, GlyphId glyph) {
  auto stored = advances_.get_or_compute({font, glyph}, [&]() -> std::variant<std::uint16_t, std::string> {
    auto a = backend_->advance(font, glyph);
    if (!a) return "No advance for glyph id " + std::to_string(glyph);
    return *a;
  });
  if (const auto* error = std::get_if<std::string>(&stored)) return std::unexpected(FontError{*error});
  // An advance of 600 in a 1000-unit em at size 15 gives 9.
  return static_cast<float>(std::get<std::uint16_t>(stored)) * font_size /
         static_cast<float>(metrics(font).units_per_em);
}

std::expected<RasterBounds, FontError> Cache::raster_bounds(const GlyphKey& key, float scale, std::uint8_t mode) {
  // Size and scale belong to the key because the backend's answer depends on them and cannot be
  // rescaled like font units.
  auto stored = raster_bounds_.get_or_compute({key, scale, mode}, [&]() -> std::variant<RasterBounds, std::string> {
    auto b = backend_->raster_bounds(key.font_id, key.font_size, key.glyph_id, scale);
    if (!b) return b.error().message;
    return *b;
  });
  if (const auto* error = std::get_if<std::string>(&stored)) return std::unexpected(FontError{*error});
  return std::get<RasterBounds>(stored);
}

float Cache::em_width(FamilyId family, float font_size) {
  const FontId font = select_font(family, Properties{Style::Normal, Weight::Normal});
  auto glyph = glyph_for_char(font, 'm', false);
  if (!glyph) kivo::fatal("we verify in Config::new that the font has an 'm' glyph");
  auto bounds = glyph_typographic_bounds(glyph->first, font_size, glyph->second);
  if (!bounds) kivo::fatal("we verify in Config::new that we can measure the typographic bounds of the 'm' glyph");
  // The width of the glyph's outline box, not its advance: edges at 0.8 and 16.8 give 16.
  return bounds->max_x - bounds->min_x;
}

void Cache::record_pending_fallback(char32_t ch, PendingRequest request) {
  std::lock_guard lock(fallback_lock_);
  if (!provider_) return;
  // Called with the lock held, so a provider must not call back into methods that take this lock.
  auto family = provider_->family_for(ch);
  if (!family || loaded_fallback_families_.contains(family->name)) return;
  for (auto& [pending_family, requests] : pending_) {
    // Requests for a family already queued join its entry, which keeps one entry per name and the
    // order of arrival.
    if (pending_family.name == family->name) {
      requests.push_back(std::move(request));
      return;
    }
  }
  pending_.emplace_back(std::move(*family), std::vector<PendingRequest>{std::move(request)});
}

std::vector<PendingFallback> Cache::take_pending_fallbacks() {
  std::lock_guard lock(fallback_lock_);
  // Swapping in an empty list under the lock hands each request out once.
  return std::exchange(pending_, {});
}

void Cache::set_external_fallback_provider(std::shared_ptr<const ExternalFallbackProvider> provider) {
  std::lock_guard lock(fallback_lock_);
  provider_ = std::move(provider);
}

void Cache::add_loaded_fallback_family(std::string name, FamilyId family) {
  std::lock_guard lock(fallback_lock_);
  // From here on lookups can use the family and new requests for it are no longer queued; those
  // already queued stay until taken.
  loaded_fallback_families_.insert_or_assign(std::move(name), family);
}

std::optional<FamilyId> Cache::loaded_fallback_family(const std::string& name) {
  std::lock_guard lock(fallback_lock_);
  auto it = loaded_fallback_families_.find(name);
  if (it == loaded_fallback_families_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kivoui::fonts
