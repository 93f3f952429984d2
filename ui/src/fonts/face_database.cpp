/*
 * Opens font data as HarfBuzz blobs, turns each usable face into a record, and answers CSS-style
 * queries over those records. Loading reads names, weight, style and pitch from the font tables.
 * The FreeType face and the plain-ASCII table are made on first request and kept in the record, so
 * those two calls can write to it although they look like lookups. Records sit behind unique
 * pointers in a vector that only grows, which keeps ids and record pointers valid while more fonts
 * load.
 */
#include "fonts/face_database.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <hb-ot.h>

namespace kivoui::fonts {

namespace {

std::string lower(std::string_view t) {
  std::string s(t);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string name_of(hb_face_t* face, hb_ot_name_id_t id) {
  // The first call passes no buffer and only asks for the length, which leaves out the terminator.
  // The second needs room for that terminator, hence the extra byte, and the resize then trims the
  // string to what was written.
  unsigned int length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (length == 0) return {};
  std::string text(length + 1, '\0');
  unsigned int size = length + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, text.data());
  text.resize(size);
  return text;
}

std::uint16_t be16(const char* p) {
  // Font tables are big-endian. The casts to unsigned char keep a byte such as 0x90 from being
  // sign-extended: 0x01 0x90 gives 400.
  return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// How well a face's style serves a requested one (CSS Fonts 4, 5.2 step 4b); lower is better.
int style_distance(Style requested, Style face) {
  static constexpr int order[3][3] = {
      // Normal, Italic, Oblique (face)
      {0, 2, 1},  // Normal requested: normal, oblique, italic
      {2, 0, 1},  // Italic: italic, oblique, normal
      {2, 1, 0},  // Oblique: oblique, italic, normal
  };
  return order[static_cast<int>(requested)][static_cast<int>(face)];
}

// CSS weight matching (5.2 step 4c) as an ordering key; lower is better.
int weight_distance(int desired, int w) {
  if (w == desired) return 0;
  // The 1000 and 2000 offsets keep the groups apart, since CSS weights differ by less than 1000.
  // For 450, a 500 face scores 50, a 400 face 1050 and a 600 face 2150.
  if (desired >= 400 && desired <= 500) {
    if (w > desired && w <= 500) return w - desired;                // up to 500 first
    if (w < desired) return 1000 + (desired - w);                   // then lighter, descending
    return 2000 + (w - desired);                                    // then heavier, ascending
  }
  // Below 400 lighter faces come first, above 500 heavier ones: for 300, a 200 face scores 100 and
  // a 400 face 1100; for 700, a 900 face scores 200 and a 600 face 1100.
  if (desired < 400) return w < desired ? desired - w : 1000 + (w - desired);
  return w > desired ? w - desired : 1000 + (desired - w);
}

}  // namespace

std::string FontSource::describe() const {
  if (const auto* path = std::get_if<std::filesystem::path>(&data))
    return fmt::format("File(\"{}\")", path->string());
  return fmt::format("Binary({} bytes)", std::get<SharedBytes>(data)->size());
}

hb_blob_t* blob_of(const FontSource& source) {
  if (const auto* path = std::get_if<std::filesystem::path>(&source.data)) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path->c_str());
    return blob;
  }
  // The blob keeps its own reference to the shared bytes.
  auto* keep = new SharedBytes(std::get<SharedBytes>(source.data));
  return hb_blob_create_or_fail(reinterpret_cast<const char*>((*keep)->data()),
                                static_cast<unsigned int>((*keep)->size()), HB_MEMORY_MODE_READONLY, keep,
                                [](void* p) { delete static_cast<SharedBytes*>(p); });
}

void describe_face(hb_face_t* face, FaceRecord& r) {
  const std::string typographic = name_of(face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
  const std::string family = name_of(face, HB_OT_NAME_ID_FONT_FAMILY);
  if (!typographic.empty()) r.family_names.push_back(typographic);
  if (!family.empty() && family != typographic) r.family_names.push_back(family);
  r.full_name = name_of(face, HB_OT_NAME_ID_FULL_NAME);

  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  unsigned int length = 0;
  const char* d = hb_blob_get_data(os2, &length);
  // The style flags occupy bytes 62 and 63, so a shorter table is ignored and the record keeps its
  // defaults of weight 400 and normal style. Bit 9 marks oblique and is tested before bit 0,
  // italic, so a face with both set counts as oblique.
  if (length >= 64) {
    r.weight = be16(d + 4);
    const std::uint16_t selection = be16(d + 62);
    r.style = (selection & 0x200) ? Style::Oblique : (selection & 1) ? Style::Italic : Style::Normal;
  }
  hb_blob_destroy(os2);
  hb_blob_t* post = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
  const char* p = hb_blob_get_data(post, &length);
  // The fixed-pitch field is the 32-bit value at offset 12, and any non-zero value means
  // monospaced. The length test comes first because a missing table yields an empty blob with no
  // bytes to read.
  r.monospace = length >= 16 && (p[12] | p[13] | p[14] | p[15]) != 0;
  hb_blob_destroy(post);
}

FaceDatabase::FaceDatabase() { FT_Init_FreeType(&library_); }

FaceDatabase::~FaceDatabase() {
  for (auto& f : faces_) {
    // The FreeType face reads memory that the HarfBuzz face keeps alive, so it is closed first;
    // the library goes last, after its faces.
    if (f->ft_face) FT_Done_Face(f->ft_face);
    hb_font_destroy(f->hb_font);
    hb_face_destroy(f->hb_face);
  }
  FT_Done_FreeType(library_);
}

// Loads all faces of the data whatever source.face_index says, and gives each record its own
// index. Ids count stored faces, not indexes: if face 1 of 3 has no glyphs and the database was
// empty, indexes 0 and 2 get ids 0 and 1.
std::vector<FaceDbId> FaceDatabase::load(const FontSource& source) {
  hb_blob_t* blob = blob_of(source);
  if (!blob) return {};
  std::vector<FaceDbId> ids;
  const unsigned int count = hb_face_count(blob);
  for (unsigned int index = 0; index < count; ++index) {
    hb_face_t* face = hb_face_create(blob, index);
    if (hb_face_get_glyph_count(face) == 0) {
      hb_face_destroy(face);
      continue;
    }
    auto record = std::make_unique<FaceRecord>();
    record->source = FontSource{source.data, index};
    record->hb_face = face;
    record->hb_font = hb_font_create(face);
    const int upem = static_cast<int>(hb_face_get_upem(face));
    hb_font_set_scale(record->hb_font, upem, upem);
    describe_face(face, *record);
    ids.push_back(static_cast<FaceDbId>(faces_.size()));
    faces_.push_back(std::move(record));
  }
  hb_blob_destroy(blob);
  return ids;
}

const FaceRecord* FaceDatabase::face(FaceDbId id) const { return id < faces_.size() ? faces_[id].get() : nullptr; }
FaceRecord* FaceDatabase::face(FaceDbId id) { return id < faces_.size() ? faces_[id].get() : nullptr; }

const PlainAscii& FaceDatabase::plain_ascii(FaceDbId id) {
  static const PlainAscii none;
  FaceRecord* record = face(id);
  if (!record || !record->hb_font) return none;
  if (!record->plain_ascii) record->plain_ascii = plain_ascii_shapes(record->hb_face, record->hb_font);
  return *record->plain_ascii;
}

namespace {

// A language system's required feature applies whatever its tag.
void add_required_feature_lookups(hb_face_t* face, hb_tag_t table, hb_set_t* lookups) {
  const auto add = [&](unsigned int script, unsigned int language) {
    unsigned int feature = HB_OT_LAYOUT_NO_FEATURE_INDEX;
    if (!hb_ot_layout_language_get_required_feature(face, table, script, language, &feature, nullptr)) return;
    std::array<unsigned int, 64> indices{};
    // Reads the lookup indexes in pages of 64. HarfBuzz sets count to the number written, so a
    // short page ends the loop: 130 lookups come as 64, 64 and 2, and exactly 64 take a second,
    // empty page.
    for (unsigned int start = 0;;) {
      unsigned int count = indices.size();
      hb_ot_layout_feature_get_lookups(face, table, feature, start, &count, indices.data());
      for (unsigned int i = 0; i < count; ++i) hb_set_add(lookups, indices[i]);
      if (count < indices.size()) break;
      start += count;
    }
  };
  const unsigned int scripts = hb_ot_layout_table_get_script_tags(face, table, 0, nullptr, nullptr);
  for (unsigned int script = 0; script < scripts; ++script) {
    add(script, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX);
    const unsigned int languages = hb_ot_layout_script_get_language_tags(face, table, script, 0, nullptr, nullptr);
    for (unsigned int language = 0; language < languages; ++language) add(script, language);
  }
}

}  // namespace

// Fills the glyph and advance tables for all 95 characters first, then looks for anything that
// disproves nominal shaping. The tables are complete whatever the outcome; the flag tells whether
// they may replace a shaping pass.
PlainAscii plain_ascii_shapes(hb_face_t* face, hb_font_t* font) {
  PlainAscii out;
  hb_set_t* ascii = hb_set_create();
  for (char32_t c = PlainAscii::first; c <= PlainAscii::last; ++c) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font, c, &glyph)) glyph = 0;
    out.glyph[c - PlainAscii::first] = glyph;
    out.advance[c - PlainAscii::first] = glyph ? hb_font_get_glyph_h_advance(font, glyph) : 0;
    if (glyph) hb_set_add(ascii, glyph);
  }
  // Tables that adjust glyphs outside OpenType lookups, and variable faces (feature variations).
  bool nominal = true;
  for (const char* tag : {"kern", "morx", "mort", "kerx", "trak", "fvar"}) {
    hb_blob_t* table = hb_face_reference_table(face, hb_tag_from_string(tag, 4));
    nominal = nominal && hb_blob_get_length(table) == 0;
    hb_blob_destroy(table);
  }
  // Features HarfBuzz leaves off unless asked; the fraction ones it applies only next to a
  // fraction slash, which is not ASCII. Every other feature of the face counts as applied.
  static constexpr std::string_view off_by_default[] = {
      "aalt", "afrc", "c2pc", "c2sc", "case", "cpsp", "cswh", "dlig", "dnom", "frac", "fwid", "halt", "hist", "hlig",
      "hwid", "jalt", "lnum", "nalt", "numr", "onum", "ordn", "ornm", "palt", "pcap", "pnum", "pwid", "qwid", "ruby",
      "salt", "sinf", "smcp", "subs", "sups", "swsh", "titl", "tnum", "twid", "unic", "zero"};
  const auto is_off = [&](hb_tag_t tag) {
    char name[4];
    hb_tag_to_string(tag, name);
    const std::string_view view(name, 4);
    // The ss and cv tags need two digits to count as off, so ss01 does, while ssty fails this test
    // and counts as applied.
    if ((view.starts_with("ss") || view.starts_with("cv")) && std::isdigit(static_cast<unsigned char>(name[2])) &&
        std::isdigit(static_cast<unsigned char>(name[3])))
      return true;
    return std::find(std::begin(off_by_default), std::end(off_by_default), view) != std::end(off_by_default);
  };
  for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    if (!nominal) break;
    std::vector<hb_tag_t> applied;
    std::array<hb_tag_t, 64> tags{};
    for (unsigned int start = 0;;) {
      unsigned int count = tags.size();
      hb_ot_layout_table_get_feature_tags(face, table, start, &count, tags.data());
      for (unsigned int i = 0; i < count; ++i)
        if (!is_off(tags[i]) && std::find(applied.begin(), applied.end(), tags[i]) == applied.end())
          applied.push_back(tags[i]);
      if (count < tags.size()) break;
      start += count;
    }
    hb_set_t* lookups = hb_set_create();
    if (!applied.empty()) {
      // HarfBuzz reads the tag list up to this terminator; the null script and language lists
      // select all of them.
      applied.push_back(HB_TAG_NONE);
      hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, applied.data(), lookups);
    }
    add_required_feature_lookups(face, table, lookups);
    hb_set_t* touched = hb_set_create();
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; nominal && hb_set_next(lookups, &lookup);) {
      hb_set_clear(touched);
      // Context before, input and context after go into one set, so a lookup that merely has an
      // ASCII glyph as context also counts. Glyphs it only produces are left out, since a lookup
      // changes text through the glyphs it matches.
      hb_ot_layout_lookup_collect_glyphs(face, table, lookup, touched, touched, touched, nullptr);
      hb_set_intersect(touched, ascii);
      nominal = hb_set_is_empty(touched);
    }
    hb_set_destroy(touched);
    hb_set_destroy(lookups);
  }
  hb_set_destroy(ascii);
  out.nominal = nominal;
  return out;
}

std::optional<FaceDbId> FaceDatabase::query(std::string_view family, std::uint16_t weight, Style style) const {
  const std::string wanted = lower(family);
  std::optional<FaceDbId> best;
  std::pair<int, int> best_key{};
  for (FaceDbId id = 0; id < faces_.size(); ++id) {
    const auto& names = faces_[id]->family_names;
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return lower(n) == wanted; })) continue;
    // Pairs compare style first and weight second. For italic 400, an italic 900 face scores {0,
    // 2500} and beats an upright 400 face at {2, 0}. The strict comparison below leaves ties with
    // the lower id.
    const std::pair<int, int> key{style_distance(style, faces_[id]->style), weight_distance(weight, faces_[id]->weight)};
    if (!best || key < best_key) {
      best = id;
      best_key = key;
    }
  }
  return best;
}

FT_Face FaceDatabase::ft_face(FaceDbId id) {
  FaceRecord* record = id < faces_.size() ? faces_[id].get() : nullptr;
  if (!record) return nullptr;
  // A failed open leaves the pointer null, so the next call tries again.
  if (!record->ft_face) {
    hb_blob_t* blob = hb_face_reference_blob(record->hb_face);
    unsigned int length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    // The blob outlives the FreeType face: the database holds the HarfBuzz face until the end.
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length),
                           static_cast<FT_Long>(record->source.face_index), &record->ft_face) != 0)
      record->ft_face = nullptr;
    hb_blob_destroy(blob);
  }
  return record->ft_face;
}

}  // namespace kivoui::fonts
