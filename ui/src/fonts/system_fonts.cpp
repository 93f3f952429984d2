// Installed fonts and fallback faces, found through fontconfig.
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include <fmt/format.h>

#include "fatal.h"
#include "fonts/font_backend.h"
#include "rendering/debug_forms.h"
#include "log.h"

namespace kivoui::fonts {

namespace {

// Finds installed font files through fontconfig and turns them into loaded families or fallback
// faces. Listing every family happens in two steps: a detached task collects and validates the
// files, and its boxed result is later handed back to the backend for loading. Loading one family
// by name runs both steps at once. Fallback lookup instead asks fontconfig for a ranked list for
// one character and keeps a per-file cache of the faces it has loaded. Fontconfig objects are
// released by hand, so whatever outlives them is copied out first.
auto logger() { return kivo::log::get("kivoui::fonts"); }

// Encodes the character for the fallback warning: U+20AC takes the three-byte branch and becomes
// e2 82 ac.
std::string utf8(char32_t ch) {
  std::string out;
  if (ch < 0x80) out += static_cast<char>(ch);
  else if (ch < 0x800) {
    out += static_cast<char>(0xc0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xe0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (ch & 0x3f));
  }
  return out;
}

// Reads a face of a file for validation: its names and properties, and whether it maps "m".
struct Validated {
  FaceRecord record;
  bool has_m = false;
};

// Opens the face temporarily and releases the blob, face and font before returning, so callers
// take just the names and the monospace flag from the record. An unreadable file, an index out of
// range or a face without glyphs gives nullopt.
std::optional<Validated> validate(const FontSource& source) {
  hb_blob_t* blob = blob_of(source);
  if (!blob) return std::nullopt;
  std::optional<Validated> result;
  // An index at or past the face count is rejected. That includes fontconfig indices with a
  // named-instance number in the upper 16 bits, such as 0x10000 for a single-face file.
  if (source.face_index < hb_face_count(blob)) {
    hb_face_t* face = hb_face_create(blob, source.face_index);
    if (hb_face_get_glyph_count(face) > 0) {
      Validated v;
      describe_face(face, v.record);
      hb_font_t* font = hb_font_create(face);
      hb_codepoint_t glyph = 0;
      v.has_m = hb_font_get_nominal_glyph(font, 'm', &glyph) && glyph != 0;
      hb_font_destroy(font);
      result = std::move(v);
    }
    hb_face_destroy(face);
  }
  hb_blob_destroy(blob);
  return result;
}

// Every font file fontconfig knows, with its face index.
std::vector<FontSource> list_font_files(FcPattern* pattern) {
  std::vector<FontSource> files;
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  // A pattern without properties matches every font, while one with a family restricts the list to
  // it. The null config means the current one.
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  if (!set) return files;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    // A missing index leaves the 0 set above, the first face of the file.
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    // The path is copied here because the string belongs to the set destroyed below.
    files.push_back(FontSource{std::filesystem::path(reinterpret_cast<const char*>(file)),
                               static_cast<std::uint32_t>(index)});
  }
  FcFontSetDestroy(set);
  return files;
}

}  // namespace

// The returned task captures nothing, so it touches no backend state or lock and can run apart
// from this object. The box must hold exactly a vector of EnumeratedFamily, also on failure,
// because load_system_families casts to that type.
std::function<std::any()> FontBackend::enumerate_system_fonts() const {
  return [] {
    std::vector<EnumeratedFamily> families;
    if (!FcInit()) {
      logger()->warn("unable to retrieve all fonts from DirectWrite source: fontconfig did not initialise");
      return std::any(std::move(families));
    }
    FcPattern* all = FcPatternCreate();
    const auto files = list_font_files(all);
    FcPatternDestroy(all);
    std::map<std::string, EnumeratedFamily> by_name;
    for (const FontSource& file : files) {
      auto v = validate(file);
      if (!v || v->record.family_names.empty()) continue;
      // Files are grouped by their first family name; the ordered map also makes the result sorted
      // by name.
      const std::string& name = v->record.family_names.front();
      if (!v->has_m) {
        logger()->debug("skipping family {} because no 'm' glyph was found", name);
        continue;
      }
      auto& family = by_name[name];
      family.name = name;
      // One monospace face among those kept is enough to mark the whole family as monospace.
      family.monospace = family.monospace || v->record.monospace;
      family.handles.push_back(FontHandle{file, v->record.monospace});
    }
    for (auto& [name, family] : by_name) families.push_back(std::move(family));
    return std::any(std::move(families));
  };
}

// Takes the box produced by the task from enumerate_system_fonts; any other content is fatal.
std::vector<SystemFont> FontBackend::load_system_families(std::any boxed) {
  auto* families = std::any_cast<std::vector<EnumeratedFamily>>(&boxed);
  if (!families) kivo::fatal("should not fail to downcast to concrete type");
  std::vector<SystemFont> out;
  for (const EnumeratedFamily& family : *families) {
    auto id = load_family(family.name, family.handles);
    // A family that fails to load still gets an entry. Since 0 is also a valid id, the leading
    // flag tells whether the id means anything.
    out.push_back(SystemFont{id.has_value(), id.value_or(0), family.name, family.monospace});
  }
  return out;
}

std::expected<FamilyId, FontError> FontBackend::load_system_family(const std::string& name) {
  if (!FcInit()) return std::unexpected(FontError{"Unable to reach the system font configuration"});
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  const auto files = list_font_files(pattern);
  FcPatternDestroy(pattern);
  if (files.empty()) return std::unexpected(FontError{"No system font family named " + name});
  // Icon fonts have no "m"; they are the only families loaded without that check.
  const bool skip_m = name == "Segoe MDL2 Assets" || name == "Segoe Fluent Icons";
  std::vector<FontHandle> handles;
  for (const FontSource& file : files) {
    auto v = validate(file);
    if (!v) continue;
    if (!skip_m && !v->has_m) {
      logger()->warn("No 'm' glyph found for font {}",
                     v->record.full_name.empty() ? name : v->record.full_name);
      continue;
    }
    handles.push_back(FontHandle{file, v->record.monospace});
  }
  return load_family(name, handles);
}

// Returns ids in fontconfig's order of preference, loading faces as needed. Every early failure
// logs a warning and gives an empty list.
std::vector<FontId> FontBackend::fallback_fonts(char32_t ch, FontId font, bool color_only) {
  auto fail = [&](const std::string& why) {
    logger()->warn("Unable to fetch fallback fonts for character {}: {}", utf8(ch), why);
    return std::vector<FontId>{};
  };
  const auto face = face_of(font);
  if (!face) return fail(fmt::format("No left entry found for {} in font_id_map", rendering::debug_font_id(font)));
  std::string family;
  std::uint16_t weight = 400;
  Style style = Style::Normal;
  {
    // Family, weight and style are copied out so that the database lock is not held during the
    // fontconfig search and the loading below.
    std::shared_lock lock(font_system_lock_);
    const FaceRecord* record = database_.face(*face);
    if (!record) return fail("the face could not be retrieved from the font database");
    if (record->family_names.empty()) return fail("Font face doesn't have any family names");
    family = record->family_names.front();
    weight = record->weight;
    style = record->style;
  }
  if (!FcInit()) return fail("fontconfig did not initialise");
  // The face's family first, then monospace, restricted to fonts that cover the character.
  FcPattern* pattern = FcPatternCreate();
  if (color_only) {
    // Families added earlier rank higher, so "emoji" has to come before the face's own family.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("emoji"));
    FcPatternAddBool(pattern, FC_COLOR, FcTrue);
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  // Only multiples of 100 are passed on: 700 stays 700, while 650 becomes 400. Fontconfig has its
  // own weight scale, hence the conversion.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight % 100 == 0 && weight != 400 ? weight : 400));
  FcPatternAddInteger(pattern, FC_SLANT, style == Style::Normal ? FC_SLANT_ROMAN : FC_SLANT_ITALIC);
  FcCharSet* charset = FcCharSetCreate();
  FcCharSetAddChar(charset, ch);
  FcPatternAddCharSet(pattern, FC_CHARSET, charset);
  // The configuration rules and defaults must be applied before sorting, as FcFontSort expects a
  // prepared pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // The trim argument drops fonts that add no characters beyond those ranked before them.
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  std::vector<FontId> fonts;
  if (sorted) {
    for (int i = 0; i < sorted->nfont; ++i) {
      FcCharSet* covered = nullptr;
      // The charset in the pattern influences the ranking but does not filter, so coverage is
      // checked for each font. The same holds for colour below.
      if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &covered) != FcResultMatch ||
          !FcCharSetHasChar(covered, ch))
        continue;
      FcBool color = FcFalse;
      if (color_only && (FcPatternGetBool(sorted->fonts[i], FC_COLOR, 0, &color) != FcResultMatch || !color)) continue;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
      // The index is part of the key because one collection file holds several faces: a.ttc#0 and
      // a.ttc#2 are separate entries.
      const std::string key = fmt::format("{}#{}", reinterpret_cast<const char*>(file), index);
      // A fallback face is loaded once; later characters that need it reuse its id.
      std::optional<FontId> id;
      {
        // Held across both lookup and load, so two threads needing the same file cannot both load
        // it. load_font therefore runs with this lock taken.
        std::lock_guard lock(fallback_lock_);
        auto known = fallback_by_file_.find(key);
        if (known != fallback_by_file_.end()) {
          id = known->second;
        } else {
          auto loaded = load_font(FontHandle{FontSource{std::filesystem::path(reinterpret_cast<const char*>(file)),
                                                        static_cast<std::uint32_t>(index)}});
          id = loaded ? std::optional<FontId>(*loaded) : std::nullopt;
          // A failed load is stored as an empty id, so the file is not tried again for later
          // characters.
          fallback_by_file_.emplace(key, id);
        }
      }
      // The font that was asked about is left out of its own fallbacks.
      if (id && *id != font) fonts.push_back(*id);
    }
    FcFontSetDestroy(sorted);
  }
  // The pattern kept its own reference to the charset, so this one is released separately.
  FcCharSetDestroy(charset);
  return fonts;
}

}  // namespace kivoui::fonts
