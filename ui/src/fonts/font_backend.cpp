/*
 * Turns font handles into numbered fonts, groups them into named families, and picks a font for a
 * family, style and weight. Loading stores faces in the database and links each to a new font id
 * in two maps, one for each direction; later calls go from font id to face id and then to the
 * record. Where the font-system and font-id map locks are held together, the font-system lock is
 * taken first. face_of and font_of take the map lock themselves, so they must not be called while
 * it is held.
 */
#include "fonts/font_backend.h"

#include <fmt/format.h>

#include "fatal.h"
#include "log.h"

namespace kivoui::fonts {

namespace {

// Process-wide counters, so ids stay distinct even between backends.
std::atomic<FontId> next_font_id{0};
std::atomic<FamilyId> next_family_id{0};

}  // namespace

std::size_t hash_font_file_key(const std::filesystem::path& path, std::uint32_t face_index) {
  assets::SipHasher13 hasher;
  // For example, "/a//b/./c.ttf" and "/a/x/../b/c.ttf" hash the same, as both normalise to
  // "/a/b/c.ttf".
  for (const auto& component : path.lexically_normal()) {
    const std::string part = component.string();
    if (part.empty() || part == ".") continue;
    hasher.write_str(part);
  }
  hasher.write_u64(face_index);
  return static_cast<std::size_t>(hasher.finish());
}

std::size_t FontBackend::SourceKeyHash::operator()(const SourceKey& key) const {
  return hash_font_file_key(key.path, key.face_index);
}

FontBackend::FontBackend() = default;
FontBackend::~FontBackend() = default;

std::optional<FaceDbId> FontBackend::face_of(FontId font) const {
  std::shared_lock lock(font_id_map_lock_);
  auto it = face_by_font_.find(font);
  if (it == face_by_font_.end()) return std::nullopt;
  return it->second;
}

std::optional<FontId> FontBackend::font_of(FaceDbId face) const {
  std::shared_lock lock(font_id_map_lock_);
  auto it = font_by_face_.find(face);
  if (it == font_by_face_.end()) return std::nullopt;
  return it->second;
}

bool FontBackend::shapes_plain_ascii_nominally(FontId font) {
  const auto face = face_of(font);
  if (!face) return false;
  // Exclusive, because the first request for a face computes its table and stores it in the
  // record.
  std::unique_lock lock(font_system_lock_);
  return database_.plain_ascii(*face).nominal;
}

const PlainAscii* FontBackend::plain_ascii_glyphs(FontId font) {
  if (!plain_ascii_shaping_) return nullptr;
  const auto face = face_of(font);
  if (!face) return nullptr;
  std::unique_lock lock(font_system_lock_);
  const FaceRecord* record = database_.face(*face);
  // The layout skips runs whose face has no family name, and draws a face with the font mapped to it.
  if (!record || record->family_names.empty() || font_of(*face) != font) return nullptr;
  const PlainAscii& plain = database_.plain_ascii(*face);
  // The pointer stays valid after the lock is released: the table lives inside a heap-held record
  // and is not recomputed once stored.
  return plain.nominal ? &plain : nullptr;
}

std::expected<FontId, FontError> FontBackend::load_font(const FontHandle& handle) {
  const auto* path = std::get_if<std::filesystem::path>(&handle.source.data);
  if (path) {
    // Only files are looked up here; shared bytes have no path to serve as a key, so loading the
    // same bytes again creates new fonts.
    if (auto known = source_table_.get(SourceKey{path->lexically_normal(), handle.source.face_index})) return *known;
  }
  std::unique_lock system(font_system_lock_);
  const std::vector<FaceDbId> faces = database_.load(FontSource{handle.source.data, 0});
  if (faces.empty()) return std::unexpected(FontError{"Loaded a font source that corresponds to 0 font faces"});
  std::optional<FontId> result;
  // Every loaded face gets a font id, not just the requested one: asking for index 2 of a
  // four-face collection file registers four fonts and returns the third, and the others are
  // entered in the source table for later requests.
  for (FaceDbId face : faces) {
    const FontId id = next_font_id++;
    {
      std::unique_lock map(font_id_map_lock_);
      face_by_font_[id] = face;
      font_by_face_[face] = id;
    }
    const std::uint32_t index = database_.face(face)->source.face_index;
    if (path) source_table_.insert(SourceKey{path->lexically_normal(), index}, id);
    if (index == handle.source.face_index) result = id;
  }
  if (!result) return std::unexpected(FontError{"Requested index for the font handle was unable to be loaded"});
  return *result;
}

std::expected<FamilyId, FontError> FontBackend::load_family(std::string name, const std::vector<FontHandle>& handles) {
  std::vector<FontId> fonts;
  for (const FontHandle& handle : handles) {
    auto font = load_font(handle);
    if (!font) return std::unexpected(font.error());
    fonts.push_back(*font);
  }
  // Keeps the rule that a family is never empty, which select_font relies on when it returns the
  // front font.
  if (fonts.empty()) return std::unexpected(FontError{"Cannot build a font family without fonts"});
  const FamilyId id = next_family_id++;
  std::unique_lock lock(families_lock_);
  families_.emplace(id, Family{std::move(name), std::move(fonts)});
  return id;
}

std::expected<FamilyId, FontError> FontBackend::load_family_from_bytes(std::string name,
                                                                       const std::vector<SharedBytes>& fonts) {
  std::vector<FontHandle> handles;
  for (const auto& bytes : fonts) handles.push_back(FontHandle{FontSource{bytes, 0}, false});
  return load_family(std::move(name), handles);
}

std::optional<FamilyId> FontBackend::family_id_for_name(std::string_view name) const {
  std::shared_lock lock(families_lock_);
  for (const auto& [id, family] : families_)
    if (family.name == name) return id;
  return std::nullopt;
}

std::optional<std::string> FontBackend::family_name(FamilyId id) const {
  std::shared_lock lock(families_lock_);
  auto it = families_.find(id);
  if (it == families_.end()) return std::nullopt;
  return it->second.name;
}

FontId FontBackend::select_font(FamilyId family_id, Style style, Weight weight) {
  return select_table_.get_or_compute(SelectKey{family_id, style, weight}, [&] {
    Family family;
    {
      std::shared_lock lock(families_lock_);
      auto it = families_.find(family_id);
      if (it == families_.end()) kivo::fatal("Font family must exist");
      // A copy, so that the families lock is released before the font-system lock is taken.
      family = it->second;
    }
    std::optional<FaceDbId> face;
    {
      std::shared_lock lock(font_system_lock_);
      // The search goes by family name over the whole database, not over this family's own fonts.
      // When the registered name matches no face's name, the first font of the family is used.
      face = database_.query(family.name, static_cast<std::uint16_t>(weight_class(weight)), style);
    }
    if (face) {
      if (auto font = font_of(*face)) return *font;
    }
    return family.fonts.front();
  });
}

std::string FontBackend::describe_font(FontId font) const {
  const auto face = face_of(font);
  std::string family = "Unavailable";
  {
    std::shared_lock lock(families_lock_);
    // The map is ordered by id, so a font in several families is reported under the one with the
    // lowest id.
    for (const auto& [id, f] : families_) {
      if (std::find(f.fonts.begin(), f.fonts.end(), font) != f.fonts.end()) {
        family = f.name;
        break;
      }
    }
  }
  bool from_file = false;
  if (face) {
    std::shared_lock lock(font_system_lock_);
    if (const auto* record = database_.face(*face))
      from_file = std::holds_alternative<std::filesystem::path>(record->source.data);
  }
  return fmt::format("Font(id={}, internal={}, family={}, loaded={})", font, face ? std::to_string(*face) : "None",
                     family, from_file);
}

}  // namespace kivoui::fonts
