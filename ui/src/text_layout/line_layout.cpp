// Line layout: styled text to runs of positioned glyphs, caret positions and missing characters.
//
// Shaping is ours over HarfBuzz: each character takes its run's face, or the first fallback face
// that has it; fribidi gives the embedding levels; libunibreak the break opportunities. Text
// positions in the result are character indices into the whole text.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>
#include <linebreak.h>
#include <utf8proc.h>

#include "fatal.h"
#include "fonts/font_backend.h"
#include "log.h"
#include "text_layout/str_index_map.h"

namespace kivoui::text_layout {

using fonts::FaceDbId;
using fonts::FontId;

namespace {

constexpr std::size_t no_tag = static_cast<std::size_t>(-1);

bool is_paragraph_separator(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x1c || c == 0x1d || c == 0x1e || c == 0x85 || c == 0x2029;
}

struct Paragraph {
  std::size_t start = 0, end = 0;  // bytes, separator excluded
  bool has_separator = false;
};

std::vector<Paragraph> split_paragraphs(std::string_view text) {
  std::vector<Paragraph> out;
  // ASCII without separators, most text, is one paragraph.
  if (std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || b == '\n' || b == '\r' || (b >= 0x1c && b <= 0x1e);
      })) {
    out.push_back({0, text.size(), false});
    return out;
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = decode_utf8(text, at);
    const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
    if (is_paragraph_separator(c)) {
      out.push_back({start, at, true});
      at += n;
      if (c == '\r' && at < text.size() && text[at] == '\n') ++at;
      start = at;
      continue;
    }
    at += n;
  }
  if (start < text.size() || out.empty()) out.push_back({start, text.size(), false});
  return out;
}

struct ShapedGlyph {
  std::size_t start = 0, end = 0;  // bytes in the whole text
  FaceDbId face = 0;
  std::uint32_t glyph = 0;
  float x_offset = 0, y_offset = 0, advance = 0;
  float x = 0;  // pen position, set once the line is in visual order
  std::size_t tag = no_tag;
  std::uint8_t level = 0;
  bool whitespace = false;
};

bool is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xa0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200b);
}

// A pictograph shown as an emoji: one wide by default (U+1F600) unless the text presentation
// selector follows, or any followed by the emoji presentation selector (U+2764 U+FE0F).
bool wants_emoji(char32_t c, char32_t next) {
  if (next == 0xfe0e) return false;
  if (utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass != UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC)
    return false;
  return next == 0xfe0f || utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)) == 2;
}

// What continues the emoji before it without a glyph of its own: the zero-width joiner, the
// presentation selectors and the tag characters (a font that lacks them hides them).
bool joins_emoji(char32_t c) { return c == 0x200d || c == 0xfe0e || c == 0xfe0f || (c >= 0xe0020 && c <= 0xe007f); }

// What continues it with a glyph: skin tones and the keycap, kept in its font where it has them.
bool modifies_emoji(char32_t c) { return c == 0x20e3 || (c >= 0x1f3fb && c <= 0x1f3ff); }

// Marks the fallback cache's key of an emoji lookup; code points stay below it.
constexpr char32_t emoji_key = 0x40000000;

// Reorders a line's glyphs from logical to visual order by their embedding levels (rule L2).
void to_visual_order(std::vector<ShapedGlyph>& glyphs) {
  std::uint8_t highest = 0, lowest_odd = 255;
  for (const auto& g : glyphs) {
    highest = std::max(highest, g.level);
    if (g.level % 2) lowest_odd = std::min(lowest_odd, g.level);
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < glyphs.size();) {
      if (glyphs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < glyphs.size() && glyphs[j].level >= level) ++j;
      std::reverse(glyphs.begin() + static_cast<std::ptrdiff_t>(i), glyphs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  float pen = 0;
  for (auto& g : glyphs) {
    g.x = pen + g.x_offset;
    pen += g.advance;
  }
}

float width_of(const std::vector<ShapedGlyph>& glyphs) {
  float w = 0;
  for (const auto& g : glyphs) w += g.advance;
  return w;
}

}  // namespace

class LineLayouter {
 public:
  explicit LineLayouter(fonts::FontBackend& backend) : b_(backend) {}

  struct Span {
    std::size_t start = 0, end = 0;  // bytes
    FontId font = 0;
    std::size_t tag = no_tag;
  };

  // Spans and the run-style list (span tags index it).
  void build_attributes(std::string_view text, const StrIndexMap& map, std::span<const StyleRun> runs) {
    // Runs repeat a few fonts (a terminal row alternates regular and bold): each is looked up once.
    struct Selected {
      fonts::FamilyId family = 0;
      fonts::Properties properties = {};
      FontId font = 0;
      bool has_family = false;
    };
    std::vector<Selected> selected;
    for (const StyleRun& run : runs) {
      const std::size_t start = run.start < map.char_count() ? map.byte_of_char(run.start) : text.size();
      const std::size_t end = run.end < map.char_count() ? map.byte_of_char(run.end) : text.size();
      auto known = std::find_if(selected.begin(), selected.end(), [&](const Selected& s) {
        return s.family == run.family && s.properties == run.properties;
      });
      if (known == selected.end()) {
        const FontId font = b_.select_font(run.family, run.properties.style, run.properties.weight);
        const auto face = b_.face_of(font);
        if (!face) kivo::fatal("Selected font must exist in font_id_map");
        bool has_family = false;
        {
          std::shared_lock lock(b_.font_system_lock_);
          const auto* record = b_.database_.face(*face);
          has_family = record && !record->family_names.empty();
        }
        known = selected.insert(selected.end(), {run.family, run.properties, font, has_family});
      }
      if (!known->has_family) continue;
      const FontId font = known->font;
      styles.push_back(run.style);
      if (start < end) spans.push_back({start, end, font, styles.size() - 1});
    }
  }

  // The font each character is drawn with: its span's, or a fallback face that has it.
  std::vector<FontId> fonts_for(std::string_view text, std::size_t start, std::size_t end,
                                std::vector<std::size_t>& tags) {
    // Each byte's span, later runs winning, painted once rather than searched per character.
    std::vector<const Span*> span_at(end - start, nullptr);
    for (const Span& s : spans) {
      const std::size_t from = std::max(s.start, start), to = std::min(s.end, end);
      for (std::size_t at = from; at < to; ++at) span_at[at - start] = &s;
    }
    std::vector<FontId> fonts;
    fonts.reserve(end - start);
    tags.reserve(tags.size() + (end - start));
    std::optional<FontId> previous;
    for (std::size_t at = start; at < end;) {
      const char32_t c = decode_utf8(text, at);
      const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[at])), end - at);
      const Span* span = span_at[at - start];
      FontId font = span ? span->font : default_font();
      if (previous && (joins_emoji(c) || (modifies_emoji(c) && has_glyph(*previous, c)))) {
        // The joiner, selector or skin tone stays in its emoji's run, which the font can join.
        font = *previous;
      } else if (!is_whitespace(c) && c >= 0x20) {
        // The first fallback font with a glyph for c, colour fonts alone for an emoji.
        const auto fallback = [&](bool color_only) {
          return b_.layout_fallback_.get_or_compute({font, color_only ? c | emoji_key : c}, [&]() -> std::optional<FontId> {
            for (FontId candidate : b_.fallback_fonts(c, font, color_only))
              if (b_.glyph_for_char(candidate, c)) return candidate;
            return std::nullopt;
          });
        };
        std::optional<FontId> emoji;
        // The next character is read only for what may be an emoji: text is mostly below U+00A9.
        if (c >= 0xa9 && wants_emoji(c, at + n < end ? decode_utf8(text, at + n) : 0)) emoji = fallback(true);
        if (emoji) {
          font = *emoji;
        } else if (!has_glyph(font, c)) {
          if (const std::optional<FontId> other = fallback(false)) font = *other;
        }
      }
      previous = font;
      for (std::size_t i = 0; i < n; ++i) {
        fonts.push_back(font);
        tags.push_back(span ? span->tag : no_tag);
      }
      at += n;
    }
    return fonts;
  }

  // Logical-order glyphs of one paragraph [start, end) of `text`. Caller holds the font-system
  // write lock.
  std::vector<ShapedGlyph> shape(std::string_view text, std::size_t start, std::size_t end,
                                 const std::vector<FontId>& fonts, const std::vector<std::size_t>& tags,
                                 float font_size) {
    std::vector<ShapedGlyph> out;
    if (start == end) return out;
    const std::vector<std::uint8_t> levels = embedding_levels(text, start, end);
    hb_buffer_t* buffer = nullptr;
    for (std::size_t seg = start; seg < end;) {
      const std::size_t i0 = seg - start;
      std::size_t seg_end = seg;
      while (seg_end < end && fonts[seg_end - start] == fonts[i0] && tags[seg_end - start] == tags[i0] &&
             levels[seg_end - start] == levels[i0])
        ++seg_end;
      const auto face_id = b_.face_of(fonts[i0]);
      if (!face_id) kivo::fatal("Font must exist in map");
      const fonts::FaceRecord* face = b_.database_.face(*face_id);
      const bool rtl = levels[i0] % 2;
      const float scale = font_size / static_cast<float>(hb_face_get_upem(face->hb_face));
      if (!rtl && b_.plain_ascii_shaping_ &&
          shape_plain_ascii(text, seg, seg_end, b_.database_.plain_ascii(*face_id), scale, *face_id, tags[i0],
                            levels[i0], out)) {
        seg = seg_end;
        continue;
      }
      if (!buffer) buffer = shaping_buffer();
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(seg),
                         static_cast<int>(seg_end - seg));
      hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(face->hb_font, buffer, nullptr, 0);
      unsigned int count = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
      hb_codepoint_t space = 0;
      hb_font_get_nominal_glyph(face->hb_font, ' ', &space);
      const float tab = 4.0f * static_cast<float>(hb_font_get_glyph_h_advance(face->hb_font, space)) * scale;
      const std::size_t first = out.size();
      out.reserve(first + count);
      for (unsigned int g = 0; g < count; ++g) {
        ShapedGlyph& sg = out.emplace_back();
        sg.start = info[g].cluster;
        sg.face = *face_id;
        sg.glyph = info[g].codepoint;
        sg.advance = static_cast<float>(pos[g].x_advance) * scale;
        sg.x_offset = static_cast<float>(pos[g].x_offset) * scale;
        sg.y_offset = -static_cast<float>(pos[g].y_offset) * scale;
        sg.tag = tags[i0];
        sg.level = levels[i0];
        const char32_t c = decode_utf8(text, sg.start);
        sg.whitespace = is_whitespace(c);
        if (c == '\t') sg.advance = tab;
      }
      const auto segment = std::span(out).subspan(first);
      if (rtl) std::reverse(segment.begin(), segment.end());
      // A glyph ends where the next cluster of its segment begins (ligatures cover several).
      for (std::size_t g = 0; g < segment.size(); ++g) {
        std::size_t next = seg_end;
        for (std::size_t h = g + 1; h < segment.size(); ++h)
          if (segment[h].start > segment[g].start) {
            next = segment[h].start;
            break;
          }
        segment[g].end = next;
      }
      seg = seg_end;
    }
    return out;
  }

  // Appends the glyphs of [start, end) when it is all printable ASCII that the face shapes to
  // nominal glyphs: what HarfBuzz gives for such text, one glyph per character at its advance.
  static bool shape_plain_ascii(std::string_view text, std::size_t start, std::size_t end, const fonts::PlainAscii& plain,
                                float scale, FaceDbId face, std::size_t tag, std::uint8_t level,
                                std::vector<ShapedGlyph>& out) {
    if (!plain.nominal) return false;
    const std::size_t first = out.size();
    out.reserve(first + (end - start));
    for (std::size_t at = start; at < end; ++at) {
      const auto c = static_cast<unsigned char>(text[at]);
      const std::size_t slot = c - fonts::PlainAscii::first;
      if (c < fonts::PlainAscii::first || c > fonts::PlainAscii::last || plain.glyph[slot] == 0) {
        out.resize(first);
        return false;
      }
      ShapedGlyph& sg = out.emplace_back();
      sg.start = at;
      sg.end = at + 1;
      sg.face = face;
      sg.glyph = plain.glyph[slot];
      sg.advance = static_cast<float>(plain.advance[slot]) * scale;
      sg.x_offset = 0.0f * scale;
      sg.y_offset = -0.0f * scale;
      sg.tag = tag;
      sg.level = level;
      sg.whitespace = c == ' ';
    }
    return true;
  }

  // Greedy wrapping at break opportunities; a word wider than the line breaks between glyphs.
  // The first line may have a width of its own (text that continues after something inline).
  static std::vector<std::vector<ShapedGlyph>> wrap(std::string_view text, std::size_t start, std::size_t end,
                                                    std::vector<ShapedGlyph> glyphs, float first_width,
                                                    float max_width) {
    std::vector<std::vector<ShapedGlyph>> lines;
    if (glyphs.empty()) return {{}};
    static std::once_flag once;
    std::call_once(once, [] { init_linebreak(); });
    std::vector<char> breaks(end - start);
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data() + start), end - start, "en", breaks.data());
    auto allowed_after = [&](const ShapedGlyph& g) {
      if (g.end <= start || g.end > end) return false;
      const char b = breaks[g.end - 1 - start];
      return b == LINEBREAK_ALLOWBREAK || b == LINEBREAK_MUSTBREAK;
    };
    std::size_t line_start = 0;
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t last_break = none;
    float width = 0;
    float limit = first_width;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const ShapedGlyph& g = glyphs[i];
      if (width + g.advance > limit && i > line_start && !g.whitespace) {
        const std::size_t cut = last_break != none && last_break >= line_start ? last_break + 1 : i;
        lines.emplace_back(glyphs.begin() + static_cast<std::ptrdiff_t>(line_start),
                           glyphs.begin() + static_cast<std::ptrdiff_t>(cut));
        line_start = cut;
        width = 0;
        for (std::size_t k = line_start; k < i; ++k) width += glyphs[k].advance;
        last_break = none;
        limit = max_width;
      }
      width += g.advance;
      if (allowed_after(g)) last_break = i;
    }
    lines.emplace_back(glyphs.begin() + static_cast<std::ptrdiff_t>(line_start), glyphs.end());
    return lines;
  }

  // The system's line model for one laid-out line whose glyphs are in visual order.
  Line convert(const std::vector<ShapedGlyph>& glyphs, float w, const LineStyle& style, float m,
               std::uint8_t clip_setting, const StrIndexMap& map, std::string_view text, std::size_t empty_offset,
               bool end_caret) {
    if (glyphs.empty()) return Line::empty(style, empty_offset);
    Line line;
    line.width = w;
    line.font_size = style.font_size;
    line.line_height_ratio = style.line_height_ratio;
    line.baseline_ratio = style.baseline_ratio;
    // Glyphs come in runs of one face: look each face up once per run.
    std::optional<std::pair<FaceDbId, FontId>> last;
    auto font_of = [&](FaceDbId face) {
      if (last && last->first == face) return last->second;
      auto font = b_.font_of(face);
      if (!font) kivo::fatal("Font must exist in map");
      last.emplace(face, *font);
      return *font;
    };
    line.caret_positions.reserve(glyphs.size() + 1);
    Run run{font_of(glyphs.front().face), {}, TextStyle{}, 0};
    bool clipped = false;
    const std::size_t count = map.char_count();
    for (const ShapedGlyph& g : glyphs) {
      if (g.x > m && !clipped) {
        clipped = true;
        line.width = g.x;
      }
      if (g.advance > 0) {
        const auto last = map.char_at_byte(g.end);
        line.caret_positions.push_back({g.x, map.char_at_byte(g.start).value_or(0),
                                        last ? *last - 1 : (count == 0 ? 0 : count - 1)});
      }
      if (g.glyph == 0) {
        if (g.start < text.size() && map.char_at_byte(g.start)) line.chars_with_missing_glyphs.push_back(decode_utf8(text, g.start));
        else if (g.start != text.size())
          kivo::log::get("kivoui::fonts")->warn("Expected glyph start to be a char boundary");
      }
      const FontId font = font_of(g.face);
      const TextStyle& glyph_style = g.tag < styles.size() ? styles[g.tag] : default_style_;
      if (font != run.font_id || !(glyph_style == run.styles)) {
        if (!run.glyphs.empty()) line.runs.push_back(std::move(run));
        run = Run{font, {}, glyph_style, 0};
      }
      run.glyphs.push_back(Glyph{g.glyph, {g.x, g.y_offset}, map.char_at_byte(g.start).value_or(count)});
      run.width += g.advance;
    }
    if (end_caret) {
      const std::size_t next = line.caret_positions.empty() ? 1 : line.caret_positions.back().last_offset + 1;
      line.caret_positions.push_back({w, next, next});
    }
    if (!run.glyphs.empty()) line.runs.push_back(std::move(run));
    if (clipped) line.clipped = clip_setting;
    return line;
  }

  std::unique_lock<std::shared_mutex> lock_font_system() { return std::unique_lock(b_.font_system_lock_); }

  std::vector<Span> spans;
  std::vector<TextStyle> styles;

 private:
  // One HarfBuzz buffer per thread, reused by every line it shapes.
  static hb_buffer_t* shaping_buffer() {
    thread_local const std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                                         &hb_buffer_destroy);
    return buffer.get();
  }

  std::vector<std::uint8_t> embedding_levels(std::string_view text, std::size_t start, std::size_t end) {
    std::vector<std::uint8_t> levels(end - start, 0);
    // Every character that can start right-to-left text is U+0590 or above, led by 0xD6 or more.
    if (std::none_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char c) { return static_cast<unsigned char>(c) >= 0xd6; }))
      return levels;
    std::vector<FriBidiChar> chars;
    std::vector<std::size_t> lengths;
    bool any_rtl = false;
    for (std::size_t at = start; at < end;) {
      const char32_t c = decode_utf8(text, at);
      const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[at])), end - at);
      chars.push_back(c);
      lengths.push_back(n);
      // Strong right-to-left letters start at U+0590; text without any needs no bidi pass.
      any_rtl = any_rtl || (c >= 0x590 && c < 0x900) || (c >= 0xfb1d && c < 0xfe00) || (c >= 0xfe70 && c < 0xff00) ||
                (c >= 0x10800 && c < 0x11000) || c == 0x200f || c == 0x202b || c == 0x202e;
      at += n;
    }
    if (!any_rtl) return levels;
    const auto len = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> char_levels(chars.size());
    fribidi_get_bidi_types(chars.data(), len, types.data());
    fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction, char_levels.data()))
      return levels;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      for (std::size_t k = 0; k < lengths[i]; ++k) levels[byte + k] = static_cast<std::uint8_t>(char_levels[i]);
      byte += lengths[i];
    }
    return levels;
  }

  FontId default_font() {
    std::call_once(b_.default_face_once_, [this] {
      if (!FcInit()) return;
      FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      FcChar8* file = nullptr;
      int index = 0;
      if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        auto font = b_.load_font(fonts::FontHandle{
            fonts::FontSource{std::filesystem::path(reinterpret_cast<const char*>(file)), static_cast<std::uint32_t>(index)}});
        if (font) b_.default_font_ = *font;
      }
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    });
    if (!b_.default_font_) kivo::fatal("no default sans-serif font is installed");
    return *b_.default_font_;
  }

  // A line repeats few (font, character) pairs: a small direct-mapped memo spares the backend's
  // locks and lookups for each of them.
  struct GlyphMemo {
    FontId font = 0;
    char32_t c = 0;
    bool has = false;
    bool valid = false;
  };
  bool has_glyph(FontId font, char32_t c) {
    GlyphMemo& e = glyph_memo_[(static_cast<std::size_t>(c) * 31 + font) % glyph_memo_.size()];
    if (!e.valid || e.font != font || e.c != c) e = {font, c, b_.glyph_for_char(font, c).has_value(), true};
    return e.has;
  }

  fonts::FontBackend& b_;
  TextStyle default_style_;
  std::array<GlyphMemo, 256> glyph_memo_{};
};

Line Line::empty(const LineStyle& style, std::size_t offset) {
  Line line;
  line.font_size = style.font_size;
  line.line_height_ratio = style.line_height_ratio;
  line.baseline_ratio = 0.8f;
  line.caret_positions.push_back({0, offset, offset});
  return line;
}

StrippedText strip_leading_bom(std::string_view text, std::span<const StyleRun> runs) {
  if (!text.starts_with("\xEF\xBB\xBF")) return {text, std::nullopt};
  std::vector<StyleRun> shifted(runs.begin(), runs.end());
  for (auto& r : shifted) {
    r.start = r.start > 0 ? r.start - 1 : 0;
    r.end = r.end > 0 ? r.end - 1 : 0;
  }
  return {text.substr(3), std::move(shifted)};
}

}  // namespace kivoui::text_layout

namespace kivoui::fonts {

using text_layout::Line;
using text_layout::LineLayouter;

Line FontBackend::layout_line(std::string_view text, const text_layout::LineStyle& style,
                              std::span<const text_layout::StyleRun> runs, float max_width, std::uint8_t clip_setting) {
  if (text.empty()) return Line::empty(style);
  // Paragraph separators inside the line become zero-width spaces; one at the very end is dropped.
  // Most lines have none and are laid out in place.
  std::string joined_storage;
  std::string_view joined = text;
  const auto paragraphs = text_layout::split_paragraphs(text);
  if (paragraphs.size() > 1 || paragraphs.front().has_separator) {
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
      if (i > 0) joined_storage += "\u200B";
      joined_storage.append(text.substr(paragraphs[i].start, paragraphs[i].end - paragraphs[i].start));
    }
    joined = joined_storage;
  }
  if (joined.empty()) return Line::empty(style);
  const text_layout::StrIndexMap map(joined);
  LineLayouter layouter(*this);
  layouter.build_attributes(joined, map, runs);
  std::vector<std::size_t> tags;
  const auto fonts = layouter.fonts_for(joined, 0, joined.size(), tags);
  std::vector<text_layout::ShapedGlyph> glyphs;
  {
    auto lock = layouter.lock_font_system();
    glyphs = layouter.shape(joined, 0, joined.size(), fonts, tags, style.font_size);
  }
  if (glyphs.empty()) return Line::empty(style);
  text_layout::to_visual_order(glyphs);
  const float width = text_layout::width_of(glyphs);
  if (clip_setting != text_layout::clip_at_start || !(width > max_width)) {
    return layouter.convert(glyphs, width, style, max_width, clip_setting, map, joined, 0, false);
  }
  // Cut at its start: the glyphs before the first one from which the rest fits are dropped, and
  // the rest moves to the line's start.
  std::size_t first = 0;
  while (first < glyphs.size() && width - glyphs[first].x > max_width) ++first;
  const float shift = first < glyphs.size() ? glyphs[first].x : width;
  glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(first));
  for (auto& g : glyphs) g.x -= shift;
  Line line = glyphs.empty() ? Line::empty(style)
                             : layouter.convert(glyphs, width - shift, style, max_width, clip_setting, map, joined, 0, false);
  line.clipped = clip_setting;
  return line;
}

text_layout::TextFrame FontBackend::layout_text(std::string_view text, const text_layout::LineStyle& style,
                                                std::span<const text_layout::StyleRun> runs, float max_width,
                                                float max_height, std::uint8_t alignment,
                                                std::optional<float> first_line_width) {
  const text_layout::StrIndexMap map(text);
  LineLayouter layouter(*this);
  layouter.build_attributes(text, map, runs);
  const auto paragraphs = text_layout::split_paragraphs(text);
  std::vector<std::vector<FontId>> fonts(paragraphs.size());
  std::vector<std::vector<std::size_t>> tags(paragraphs.size());
  for (std::size_t p = 0; p < paragraphs.size(); ++p)
    fonts[p] = layouter.fonts_for(text, paragraphs[p].start, paragraphs[p].end, tags[p]);

  text_layout::TextFrame frame;
  float height = 0;
  float widest = 0;
  std::size_t offset = 0;
  bool stop = false;
  {
    auto lock = layouter.lock_font_system();
    for (std::size_t p = 0; p < paragraphs.size() && !stop; ++p) {
      const auto& para = paragraphs[p];
      auto glyphs = layouter.shape(text, para.start, para.end, fonts[p], tags[p], style.font_size);
      const float first_width = p == 0 ? first_line_width.value_or(max_width) : max_width;
      auto lines = LineLayouter::wrap(text, para.start, para.end, std::move(glyphs), first_width, max_width);
      for (std::size_t l = 0; l < lines.size(); ++l) {
        auto& glyph_line = lines[l];
        text_layout::to_visual_order(glyph_line);
        const float w = text_layout::width_of(glyph_line);
        const bool end_caret = l + 1 == lines.size() && para.has_separator;
        Line line = layouter.convert(glyph_line, w, style, max_width, 0, map, text, offset, end_caret);
        height += style.font_size * line.line_height_ratio;
        widest = std::max(widest, w);
        if (height > max_height) {
          stop = true;
          break;
        }
        if (!line.caret_positions.empty()) offset = line.caret_positions.back().last_offset + 1;
        frame.lines.push_back(std::move(line));
      }
    }
  }
  if (frame.lines.empty()) {
    frame.lines.push_back(Line::empty(style));
    frame.max_width = 0;
    frame.alignment = 0;
    return frame;
  }
  frame.max_width = widest;
  frame.alignment = alignment;
  return frame;
}

}  // namespace kivoui::fonts
