#include "fonts/face_database.h"

#include <algorithm>
#include <cctype>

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
  unsigned int length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
  if (length == 0) return {};
  std::string text(length + 1, '\0');
  unsigned int size = length + 1;
  hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, text.data());
  text.resize(size);
  return text;
}

std::uint16_t be16(const char* p) {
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
  if (desired >= 400 && desired <= 500) {
    if (w > desired && w <= 500) return w - desired;                // up to 500 first
    if (w < desired) return 1000 + (desired - w);                   // then lighter, descending
    return 2000 + (w - desired);                                    // then heavier, ascending
  }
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
  if (length >= 64) {
    r.weight = be16(d + 4);
    const std::uint16_t selection = be16(d + 62);
    r.style = (selection & 0x200) ? Style::Oblique : (selection & 1) ? Style::Italic : Style::Normal;
  }
  hb_blob_destroy(os2);
  hb_blob_t* post = hb_face_reference_table(face, HB_TAG('p', 'o', 's', 't'));
  const char* p = hb_blob_get_data(post, &length);
  r.monospace = length >= 16 && (p[12] | p[13] | p[14] | p[15]) != 0;
  hb_blob_destroy(post);
}

FaceDatabase::FaceDatabase() { FT_Init_FreeType(&library_); }

FaceDatabase::~FaceDatabase() {
  for (auto& f : faces_) {
    if (f->ft_face) FT_Done_Face(f->ft_face);
    hb_font_destroy(f->hb_font);
    hb_face_destroy(f->hb_face);
  }
  FT_Done_FreeType(library_);
}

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

std::optional<FaceDbId> FaceDatabase::query(std::string_view family, std::uint16_t weight, Style style) const {
  const std::string wanted = lower(family);
  std::optional<FaceDbId> best;
  std::pair<int, int> best_key{};
  for (FaceDbId id = 0; id < faces_.size(); ++id) {
    const auto& names = faces_[id]->family_names;
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return lower(n) == wanted; })) continue;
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
