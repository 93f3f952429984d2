// The face database: every loaded face with its data, names and CSS matching properties.
//
// Files are memory-mapped (HarfBuzz blobs over mmap), bytes are shared. A face is identified by
// its slot in the database (`FaceDbId`); faces are only ever added. Not synchronised: the font
// backend guards it with its font-system lock (shared for reads, exclusive for loading, shaping
// and rasterising, which use the FreeType face).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "fonts/types.h"

namespace kivoui::fonts {

using FaceDbId = std::uint32_t;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A file path or shared bytes, with the face index inside it.
struct FontSource {
  std::variant<std::filesystem::path, SharedBytes> data;
  std::uint32_t face_index = 0;
  std::string describe() const;
};

// How printable ASCII (U+0020 to U+007E) shapes in a face. `nominal` holds when no lookup that
// HarfBuzz applies unasked can touch those glyphs and no legacy or AAT table adjusts them: such
// text shapes to the nominal glyphs at their advances, so it needs no HarfBuzz pass. Glyph 0
// marks a character the face lacks.
struct PlainAscii {
  static constexpr char32_t first = 0x20, last = 0x7e;
  bool nominal = false;
  std::array<hb_codepoint_t, last - first + 1> glyph{};
  std::array<hb_position_t, last - first + 1> advance{};
};

struct FaceRecord {
  FontSource source;
  std::vector<std::string> family_names;  // typographic family first
  std::string full_name;
  std::uint16_t weight = 400;
  Style style = Style::Normal;
  bool monospace = false;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  // scaled to units per em
  FT_Face ft_face = nullptr;     // opened on first rasterisation
  std::optional<PlainAscii> plain_ascii;  // worked out on first shaping
};

class FaceDatabase {
 public:
  FaceDatabase();
  ~FaceDatabase();
  FaceDatabase(const FaceDatabase&) = delete;
  FaceDatabase& operator=(const FaceDatabase&) = delete;

  // Adds every face found in the data; empty when the data holds none or cannot be read.
  std::vector<FaceDbId> load(const FontSource& source);
  const FaceRecord* face(FaceDbId id) const;
  FaceRecord* face(FaceDbId id);
  // The face's plain-ASCII shapes, worked out on first use.
  const PlainAscii& plain_ascii(FaceDbId id);
  // CSS font matching among all faces whose family name equals `family` (case-insensitive).
  std::optional<FaceDbId> query(std::string_view family, std::uint16_t weight, Style style) const;
  // The FreeType face for rasterising; opened from the same data on first use.
  FT_Face ft_face(FaceDbId id);
  std::size_t size() const { return faces_.size(); }

 private:
  FT_Library library_ = nullptr;
  std::vector<std::unique_ptr<FaceRecord>> faces_;
};

PlainAscii plain_ascii_shapes(hb_face_t* face, hb_font_t* font);

// Reads the properties of one face of a blob (names, weight, style, monospace).
void describe_face(hb_face_t* face, FaceRecord& record);

// A blob over the source's data (mapped file or shared bytes); null when it cannot be read.
hb_blob_t* blob_of(const FontSource& source);

}  // namespace kivoui::fonts
