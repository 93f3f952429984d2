// Face measurements read from the OpenType tables: metrics, advances, bounds and the cmap.
#include <hb-ot.h>

#include "fatal.h"
#include "fonts/font_backend.h"
#include "log.h"

namespace kivoui::fonts {

namespace {

// Answers questions about one font or glyph from its HarfBuzz objects, in font units. Metrics,
// advances and bounds go through a common helper that turns a font id into a face record and runs
// the measurement while the font database is locked for reading; the character lookup does the
// same steps itself because it treats an unknown id as an ordinary miss. Face metrics are read by
// hand from big-endian table bytes, which is why the two small readers assemble each value byte by
// byte.
std::int16_t s16(const char* p) {
  return static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}
std::uint16_t u16(const char* p) { return static_cast<std::uint16_t>(s16(p)); }

// Holds a reference to the table's blob for as long as the object lives; data points into that
// blob and must not be used after destruction. Length has to be checked before any read.
struct Table {
  hb_blob_t* blob;
  const char* data;
  unsigned int length;
  Table(hb_face_t* face, hb_tag_t tag) : blob(hb_face_reference_table(face, tag)) {
    data = hb_blob_get_data(blob, &length);
  }
  ~Table() { hb_blob_destroy(blob); }
};

Metrics read_metrics(hb_face_t* face) {
  Metrics m;
  m.units_per_em = hb_face_get_upem(face);
  Table hhea(face, HB_TAG('h', 'h', 'e', 'a'));
  Table os2(face, HB_TAG('O', 'S', '/', '2'));
  // Each minimum length is the end of the last field read: the hhea gap at 8 plus 2 bytes, and the
  // OS/2 win descent at 76 plus 2. A shorter table counts as absent and its values become 0.
  const bool has_hhea = hhea.length >= 10;
  const bool has_os2 = os2.length >= 78;
  const std::int16_t hhea_ascent = has_hhea ? s16(hhea.data + 4) : 0;
  const std::int16_t hhea_descent = has_hhea ? s16(hhea.data + 6) : 0;
  const std::int16_t hhea_gap = has_hhea ? s16(hhea.data + 8) : 0;
  const std::int16_t typo_ascent = has_os2 ? s16(os2.data + 68) : 0;
  const std::int16_t typo_descent = has_os2 ? s16(os2.data + 70) : 0;
  const std::int16_t typo_gap = has_os2 ? s16(os2.data + 72) : 0;
  const std::uint16_t win_ascent = has_os2 ? u16(os2.data + 74) : 0;
  const std::uint16_t win_descent = has_os2 ? u16(os2.data + 76) : 0;
  // Bit 7 of fsSelection (USE_TYPO_METRICS) is defined from OS/2 version 4 on, so the version is
  // tested first.
  const bool use_typo = has_os2 && u16(os2.data) >= 4 && (u16(os2.data + 62) & 0x80);
  if (use_typo) {
    m.ascent = typo_ascent;
    m.descent = typo_descent;
    m.line_gap = typo_gap;
    return m;
  }
  // Zero means "not given", so ascent and descent each fall from hhea to typo to win
  // independently.
  m.ascent = hhea_ascent ? hhea_ascent : typo_ascent ? typo_ascent : static_cast<std::int16_t>(win_ascent);
  // The win descent is stored as a positive distance below the baseline, so 250 becomes -250 to
  // match the sign of the other two.
  m.descent = hhea_descent ? hhea_descent : typo_descent ? typo_descent : static_cast<std::int16_t>(-win_descent);
  if (hhea_ascent == 0 || hhea_descent == 0) m.line_gap = (typo_ascent || typo_descent) ? typo_gap : 0;
  else m.line_gap = hhea_gap;
  return m;
}

}  // namespace

// The shared lock covers the whole measurement, so the record stays valid while it is used. An id
// without a face is fatal, and the dereference of face in the last warning relies on that call not
// returning; a face without a record yields the fallback.
template <typename R, typename F>
R FontBackend::with_face(FontId font, R fallback, F&& measure) {
  const auto face = face_of(font);
  if (face) {
    std::shared_lock lock(font_system_lock_);
    if (const FaceRecord* record = database_.face(*face)) return measure(*record);
  }
  auto log = kivo::log::get("kivoui::fonts");
  if (!face) {
    log->warn("Tried to load font data {}, but no corresponding internal id exists", describe_font(font));
    kivo::fatal("Tried to load font data. No font source");
  }
  log->warn("Tried to load font data {}, but does not have an internal font source for id {}", describe_font(font),
            *face);
  return fallback;
}

Metrics FontBackend::metrics(FontId font) {
  return with_face(font, Metrics{}, [](const FaceRecord& r) { return read_metrics(r.hb_face); });
}

std::optional<std::uint16_t> FontBackend::advance(FontId font, GlyphId glyph) {
  return with_face(font, std::optional<std::uint16_t>{}, [&](const FaceRecord& r) -> std::optional<std::uint16_t> {
    if (glyph >= hb_face_get_glyph_count(r.hb_face)) return std::nullopt;
    return static_cast<std::uint16_t>(hb_font_get_glyph_h_advance(r.hb_font, glyph));
  });
}

std::expected<FontUnitBounds, FontError> FontBackend::typographic_bounds(FontId font, GlyphId glyph) {
  using Result = std::expected<FontUnitBounds, FontError>;
  const Result missing = std::unexpected(FontError{"No bounding box for glyph id " + std::to_string(glyph)});
  return with_face(font, missing, [&](const FaceRecord& r) -> Result {
    hb_glyph_extents_t e{};
    // HarfBuzz answers from the outline (glyf, CFF, CFF2) or from a colour bitmap strike.
    if (!hb_font_get_glyph_extents(r.hb_font, glyph, &e) || (e.width == 0 && e.height == 0)) return missing;
    // HarfBuzz measures height downwards from the top edge, so it is normally negative: y_bearing
    // 700 and height -710 give min_y -10 and max_y 700.
    return FontUnitBounds{e.x_bearing, e.y_bearing + e.height, e.x_bearing + e.width, e.y_bearing};
  });
}

std::optional<GlyphId> FontBackend::glyph_for_char(FontId font, char32_t ch) {
  const auto face = face_of(font);
  if (!face) return std::nullopt;
  std::shared_lock lock(font_system_lock_);
  const FaceRecord* record = database_.face(*face);
  if (!record) return std::nullopt;
  hb_codepoint_t glyph = 0;
  // Glyph 0 is .notdef, the placeholder for unmapped characters, so it counts as no glyph.
  if (!hb_font_get_nominal_glyph(record->hb_font, ch, &glyph) || glyph == 0) return std::nullopt;
  return glyph;
}

}  // namespace kivoui::fonts
