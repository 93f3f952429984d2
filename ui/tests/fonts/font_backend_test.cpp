/*
 * Exercises font loading, face selection, glyph measurement, rasterization and the lookup cache
 * against real font files. A family has to be loaded before select_font can turn its id into a
 * FontId, and that FontId is what the metric, glyph and raster calls take. Most tests start from
 * Fonts::load(), where the backend lives inside a Cache, so ids obtained through either layer name
 * the same faces. The enumeration tests pass a context that runs the work inline, which lets them
 * take the result straight away.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "fonts/font_fixture.h"

namespace kivoui::fonts {
namespace {

using testing::Fonts;

TEST(FontBackend, LoadingErrors) {
  FontBackend backend;
  auto not_a_font = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
  // Bytes that parse as no face are reported as an error rather than as a family with nothing in
  // it.
  auto none = backend.load_family_from_bytes("Nothing", {not_a_font});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "Loaded a font source that corresponds to 0 font faces");
  auto bytes = testing::bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf");
  // The same file loads as part of the fixture's family, so what is refused here is index 3, not
  // the bytes.
  auto index = backend.load_font(FontHandle{FontSource{bytes, 3}});
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().message, "Requested index for the font handle was unable to be loaded");
  EXPECT_FALSE(backend.load_family("Empty", {}));
  // A failed load must leave no name behind, or a later lookup would return an id with no face to
  // select.
  EXPECT_FALSE(backend.family_id_for_name("Empty"));
}

TEST(FontBackend, FileFacesLoadOnceAndSpellingsHashAlike) {
  FontBackend backend;
  const FontHandle plain{FontSource{std::filesystem::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0}};
  const FontHandle dotted{FontSource{std::filesystem::path("/usr/share/fonts//truetype/./dejavu/DejaVuSans.ttf"), 0}};
  auto first = backend.load_font(plain);
  ASSERT_TRUE(first);
  // Equal results mean the dotted spelling got the id already handed out, not a second copy of the
  // face.
  EXPECT_EQ(backend.load_font(dotted), first);
  // Doubled separators and "." components must not affect the hash, because keys that count as
  // equal have to hash alike. The face index does take part, so two faces of one file get
  // different keys.
  EXPECT_EQ(hash_font_file_key("/a/b/./c.ttf", 1), hash_font_file_key("/a//b/c.ttf", 1));
  EXPECT_NE(hash_font_file_key("/a/b/c.ttf", 1), hash_font_file_key("/a/b/c.ttf", 2));
  // Loading through a handle names no family, which the description shows as Unavailable.
  EXPECT_TRUE(backend.describe_font(*first).ends_with("family=Unavailable, loaded=true)"));
}

TEST(FontBackend, SelectionFollowsCssMatching) {
  Fonts f = Fonts::load();
  auto& backend = f.cache->backend();
  const FontId regular = backend.select_font(f.hack, Style::Normal, Weight::Normal);
  const FontId bold = backend.select_font(f.hack, Style::Normal, Weight::Bold);
  EXPECT_NE(regular, bold);
  // Hack was loaded with regular and bold only: semibold rounds up, light rounds down, italic
  // falls back to the upright face of the same weight.
  EXPECT_EQ(backend.select_font(f.hack, Style::Normal, Weight::Semibold), bold);
  EXPECT_EQ(backend.select_font(f.hack, Style::Normal, Weight::Light), regular);
  EXPECT_EQ(backend.select_font(f.hack, Style::Italic, Weight::Normal), regular);
  EXPECT_EQ(backend.family_name(f.hack), "Hack");
  EXPECT_EQ(backend.family_id_for_name("Hack"), f.hack);
}

TEST(FontMeasurements, MetricsAdvancesBoundsAndCmap) {
  Fonts f = Fonts::load();
  auto& backend = f.cache->backend();
  const FontId hack = backend.select_font(f.hack, Style::Normal, Weight::Normal);
  const Metrics m = backend.metrics(hack);
  EXPECT_EQ(m.units_per_em, 2048u);
  EXPECT_GT(m.ascent, 0);
  EXPECT_LT(m.descent, 0);
  const GlyphId m_glyph = *backend.glyph_for_char(hack, 'm');
  const GlyphId space = *backend.glyph_for_char(hack, ' ');
  EXPECT_EQ(backend.advance(hack, m_glyph), backend.advance(hack, space));  // monospaced
  // An id this large exceeds what a TrueType font can hold (65,535 glyphs), and the answer is
  // empty rather than a zero advance.
  EXPECT_FALSE(backend.advance(hack, 1'000'000));
  // A space has an advance but no outline, so asking for its box is an error; callers must not
  // treat that as a broken font.
  const auto no_box = backend.typographic_bounds(hack, space);
  ASSERT_FALSE(no_box);
  EXPECT_EQ(no_box.error().message, "No bounding box for glyph id " + std::to_string(space));
  const auto box = backend.typographic_bounds(hack, m_glyph);
  ASSERT_TRUE(box);
  EXPECT_LT(box->min_x, box->max_x);
  // Font units have y pointing up, so 0 means the m stands on the baseline. Raster bounds point y
  // down instead.
  EXPECT_EQ(box->min_y, 0);
  // The backend looks in the given face alone; falling back to other faces is done by the cache.
  EXPECT_FALSE(backend.glyph_for_char(hack, U'\u2603'));
}

TEST(GlyphRasterization, BoundsFormatsAndVariants) {
  Fonts f = Fonts::load();
  auto& backend = f.cache->backend();
  const FontId font = backend.select_font(f.dejavu, Style::Normal, Weight::Normal);
  const GlyphId a = *backend.glyph_for_char(font, 'a');
  const GlyphId space = *backend.glyph_for_char(font, ' ');
  // A blank glyph has an empty raster box, whereas typographic_bounds returns an error for it.
  EXPECT_EQ(backend.raster_bounds(font, 16, space, 1), RasterBounds{});
  const RasterBounds bounds = *backend.raster_bounds(font, 16, a, 2);
  EXPECT_LT(bounds.min_y, 0);  // above the baseline, y down
  // The last argument selects the format: 0 gives four bytes per pixel, 2 gives one. The argument
  // two places before it is the horizontal shift in thirds of a pixel.
  auto rgba = backend.rasterize(font, 16, a, 2, 0, 0, 0);
  auto gray = backend.rasterize(font, 16, a, 2, 2, 0, 2);
  ASSERT_TRUE(rgba && gray);
  EXPECT_EQ(rgba->width, bounds.width());
  EXPECT_EQ(rgba->data.size(), std::size_t(bounds.width() * bounds.height() * 4));
  // This bitmap was drawn with a shift of 2, yet its size must still match the bounds, which take
  // no shift.
  EXPECT_EQ(gray->data.size(), std::size_t(bounds.width() * bounds.height()));
  EXPECT_FALSE(rgba->is_color);
  // Without colour of its own, a glyph repeats its alpha in the red byte. The step of 4 visits one
  // pixel at a time, and ASSERT stops at the first mismatch instead of reporting thousands.
  for (std::size_t i = 0; i < rgba->data.size(); i += 4) ASSERT_EQ(rgba->data[i], rgba->data[i + 3]);
  // The 2/3 px variant is a different bitmap from the unshifted one.
  auto shifted = backend.rasterize(font, 16, a, 2, 2, 0, 2);
  auto unshifted = backend.rasterize(font, 16, a, 2, 0, 0, 2);
  EXPECT_NE(shifted->data, unshifted->data);
}

// A colour emoji font holds bitmaps at fixed sizes only (Noto's at 136 px): each is scaled to the
// size the text asks for.
TEST(GlyphRasterization, BitmapEmojiAreScaledToTheTextSize) {
  const char* path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  std::ifstream file(path, std::ios::binary);
  // The file is opened by path, not found through the font configuration, so a machine without it
  // skips the test.
  if (!file) GTEST_SKIP() << path << " is not installed";
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(file),
                                                                  std::istreambuf_iterator<char>());
  FontBackend backend;
  auto family = backend.load_family_from_bytes("Noto Color Emoji", {bytes});
  ASSERT_TRUE(family) << family.error().message;
  const FontId font = backend.select_font(*family, Style::Normal, Weight::Normal);
  const GlyphId grin = *backend.glyph_for_char(font, U'\U0001F600');
  // Two scales show that the result follows size times scale. At scale 2 the target is 32 pixels,
  // so the height must lie between 25.6 and 41.6; an unscaled 136 px bitmap would fail.
  for (float scale : {1.0f, 2.0f}) {
    const float pixels = 16 * scale;
    const RasterBounds bounds = *backend.raster_bounds(font, 16, grin, scale);
    EXPECT_GE(bounds.height(), pixels * 0.8f) << "scale " << scale;
    EXPECT_LE(bounds.height(), pixels * 1.3f) << "scale " << scale;
    EXPECT_LE(bounds.width(), pixels * 1.4f) << "scale " << scale;
    // Mostly above the baseline (y down), as text is.
    EXPECT_LT(bounds.min_y, -pixels * 0.5f);
    EXPECT_LT(bounds.max_y, pixels * 0.4f);
    auto glyph = backend.rasterize(font, 16, grin, scale, 0, 0, 0);
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(glyph->is_color);
    EXPECT_EQ(glyph->width, bounds.width());
    EXPECT_EQ(glyph->height, bounds.height());
    ASSERT_EQ(glyph->data.size(), std::size_t(bounds.width() * bounds.height() * 4));
    // The face is yellow: the middle pixel is opaque, red and green well above blue.
    const std::size_t middle = (std::size_t(glyph->height / 2) * glyph->width + glyph->width / 2) * 4;
    // The index points at red, so the offsets 1, 2 and 3 are green, blue and alpha. The margins
    // are wide because scaling blends neighbouring pixels.
    EXPECT_GT(glyph->data[middle + 3], 200);
    EXPECT_GT(glyph->data[middle], glyph->data[middle + 2] + 80);
    EXPECT_GT(glyph->data[middle + 1], glyph->data[middle + 2] + 40);
  }
}

TEST(FontCache, MemoisedLookupsAndFallback) {
  Fonts f = Fonts::load();
  Cache& cache = *f.cache;
  const FontId hack = cache.select_font(f.hack, {});
  // Remembered as missing without fallback; a later call with fallback gets the same answer.
  EXPECT_FALSE(cache.glyph_for_char(hack, U'\u2603', false));
  EXPECT_FALSE(cache.glyph_for_char(hack, U'\u2603', true));
  // A character only a system fallback face has maps to that face from then on.
  auto snowman = cache.glyph_for_char(hack, U'\u263A', true);
  ASSERT_TRUE(snowman);
  EXPECT_NE(snowman->first, hack);
  EXPECT_EQ(cache.glyph_for_char(hack, U'\u263A', false), snowman);
  // At size 0 the box of a visible glyph shrinks to an empty rectangle.
  EXPECT_EQ(*cache.glyph_typographic_bounds(hack, 0, *cache.backend().glyph_for_char(hack, 'm')), (RectF{}));
  const float em = cache.em_width(f.hack, 13);
  const auto m_bounds = *cache.backend().typographic_bounds(hack, *cache.backend().glyph_for_char(hack, 'm'));
  // The em width is the width of the box around "m", not its advance, scaled from 2048 units per
  // em to size 13.
  EXPECT_FLOAT_EQ(em, float(m_bounds.max_x - m_bounds.min_x) * 13.0f / 2048.0f);
  auto advance = cache.glyph_advance(hack, 20, *cache.backend().glyph_for_char(hack, 'm'));
  // 1233 units at size 20 come to about 12.04; the tolerance also admits an advance rounded to 12.
  EXPECT_NEAR(*advance, 1233.0f * 20 / 2048, 0.5);
}

TEST(FontCache, PendingFallbacksAreRecordedPerMissUntilTheFamilyLoads) {
  struct Provider : ExternalFallbackProvider {
    std::optional<FallbackFamily> family_for(char32_t ch) const override {
      // One character has a family and the rest have none, so the test covers both a recorded miss
      // and a dropped one.
      if (ch == U'\uD55C') return FallbackFamily{"Noto Sans CJK", {"https://example.invalid/noto.otf"}};
      return std::nullopt;
    }
  };
  Fonts f = Fonts::load();
  Cache& cache = *f.cache;
  cache.set_external_fallback_provider(std::make_shared<Provider>());
  const FontId hack = cache.select_font(f.hack, {});
  EXPECT_FALSE(cache.glyph_for_char(hack, U'\uD55C', true));
  cache.record_pending_fallback(U'\uD55C', PendingTextLayout{"\uD55C", {}});
  cache.record_pending_fallback(U'a', PendingTextLayout{"a", {}});  // no family named: dropped
  auto pending = cache.take_pending_fallbacks();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].first.name, "Noto Sans CJK");
  EXPECT_EQ(pending[0].first.urls, std::vector<std::string>{"https://example.invalid/noto.otf"});
  // The failed lookup and the record call both concern U+D55C, and their two entries are gathered
  // under one family.
  EXPECT_EQ(pending[0].second.size(), 2u);
  // Taking drains the list, so the same misses are not handed out twice.
  EXPECT_TRUE(cache.take_pending_fallbacks().empty());
  // The name must equal the one the provider gives, since that is how later misses are recognised
  // as already served.
  cache.add_loaded_fallback_family("Noto Sans CJK", f.dejavu);
  cache.record_pending_fallback(U'\uD55C', PendingTextLayout{"\uD55C", {}});
  EXPECT_TRUE(cache.take_pending_fallbacks().empty());
}

TEST(FontCache, BaselineOffsetCentresTheEmInTheLine) {
  // With no extra line height the offset is just the ascent: 10 * 0.8 = 8.
  EXPECT_FLOAT_EQ(Cache::baseline_offset(10, 1, 0.8f), 8);
  // A line 14 tall puts 2 of its 4 extra pixels above the em box.
  EXPECT_FLOAT_EQ(Cache::baseline_offset(10, 1.4f, 0.8f), 10);
}

}  // namespace
}  // namespace kivoui::fonts

namespace kivoui::fonts {
namespace {

// The cache's model context as far as font enumeration needs it: work runs, then its completion.
struct ImmediateContext {
  // Not owned: the cache must outlive the context.
  Cache* cache;
  // The argument work() is evaluated before done is entered, all on the calling thread, so nothing
  // is left running when spawn returns.
  template <class Work, class Done>
  void spawn(Work&& work, Done&& done) {
    done(*cache, work(), *this);
  }
};

TEST(SystemFonts, EnumeratedOnceWithMonospaceFlags) {
  Cache cache(std::make_unique<FontBackend>());
  ImmediateContext cx{&cache};
  auto fonts = cache.load_fonts_async(cx).get();
  ASSERT_TRUE(fonts);
  auto find = [&](std::string_view name) {
    return std::find_if(fonts->begin(), fonts->end(), [&](const SystemFont& f) { return f.name == name; });
  };
  // Asserting first ends the test before the iterator is dereferenced, which would be undefined
  // for end().
  ASSERT_NE(find("Hack"), fonts->end());
  EXPECT_TRUE(find("Hack")->monospace && find("Hack")->loaded);
  ASSERT_NE(find("DejaVu Sans"), fonts->end());
  EXPECT_FALSE(find("DejaVu Sans")->monospace);
  EXPECT_EQ(cache.backend().family_name(find("Hack")->id), "Hack");
  // A second call answers from the stored list.
  EXPECT_EQ(cache.load_fonts_async(cx).get()->size(), fonts->size());
}

// Tests run under a fontconfig configuration of their own (FONTCONFIG_FILE, set by the build's
// test definitions), so the fonts installed on the machine cannot change any result.
TEST(SystemFonts, TestsSeeOnlyTheBundledFontsAndDejaVu) {
  Cache cache(std::make_unique<FontBackend>());
  ImmediateContext cx{&cache};
  auto fonts = cache.load_fonts_async(cx).get();
  ASSERT_TRUE(fonts);
  // Comparing sets ignores enumeration order, and an extra family fails the test just as a missing
  // one does.
  const std::set<std::string> expected = {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Hack", "Roboto"};
  std::set<std::string> names;
  for (const SystemFont& font : *fonts) names.insert(font.name);
  EXPECT_EQ(names, expected) << "FONTCONFIG_FILE=" << (std::getenv("FONTCONFIG_FILE") ? std::getenv("FONTCONFIG_FILE") : "");
}

}  // namespace
}  // namespace kivoui::fonts
