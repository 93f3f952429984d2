/*
 * Finds a font family in steps, from cheapest to last resort: one the backend already has under
 * that name, then the system's, then the bundled files. Once a family is registered, later calls
 * return at the name lookup without loading again. Both public functions log an error and return 0
 * when even the bundled family fails.
 */
#include "appearance/terminal_font.h"

#include <memory>
#include <vector>

#include "assets/bundled_files.h"
#include "fonts/cache.h"
#include "log.h"
#include "settings/font.h"

namespace kivo::appearance {
namespace {

auto logger() { return kivo::log::get("kivo::appearance"); }

// A missing file is skipped, so the family can load with fewer styles; the backend decides whether
// what remains is enough.
std::optional<kivoui::fonts::FamilyId> load_bundled(kivoui::fonts::FontBackend& backend) {
  std::vector<kivoui::fonts::SharedBytes> files;
  for (const char* path : {"bundled/fonts/hack/Hack-Regular.ttf", "bundled/fonts/hack/Hack-Bold.ttf",
                           "bundled/fonts/hack/Hack-Italic.ttf", "bundled/fonts/hack/Hack-BoldItalic.ttf"}) {
    auto bytes = kivoui::assets::bundled_file(path);
    if (!bytes) continue;
    // The bytes are copied into a shared vector, so the backend can hold them independently of the
    // asset lookup's result.
    files.push_back(std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end()));
  }
  auto family = backend.load_family_from_bytes(std::string(bundled_monospace_family), files);
  if (!family) return std::nullopt;
  return *family;
}

}  // namespace

kivoui::fonts::FamilyId bundled_font_family(kivoui::core::AppContext& app) {
  kivoui::fonts::FontBackend& backend = app.font_cache().backend();
  // Asking by name first keeps the four files from being read and registered again on each call.
  if (auto loaded = backend.family_id_for_name(bundled_monospace_family)) return *loaded;
  if (auto family = load_bundled(backend)) return *family;
  logger()->error("The bundled {} font could not be loaded", bundled_monospace_family);
  return 0;
}

kivoui::fonts::FamilyId terminal_font_family(kivoui::core::AppContext& app) {
  kivoui::fonts::FontBackend& backend = app.font_cache().backend();
  if (!app.has_singleton_model<settings::font::FontSettings>()) return bundled_font_family(app);
  const auto& fonts = app.read_model(app.get_singleton_model<settings::font::FontSettings>());
  const std::string& name = fonts.get<settings::font::MonospaceFontName>();
  if (auto loaded = backend.family_id_for_name(name)) return *loaded;
  // The bundled name never goes to the system lookup: with "Hack" configured and not yet loaded,
  // control passes straight to the bundled files. Another name that fails there is warned about
  // and ends at the same fallback.
  if (name != bundled_monospace_family) {
    if (auto family = backend.load_system_family(name)) return *family;
    logger()->warn("The font family \"{}\" could not be loaded; the terminal uses {}", name, bundled_monospace_family);
  }
  if (auto loaded = backend.family_id_for_name(bundled_monospace_family)) return *loaded;
  if (auto family = load_bundled(backend)) return *family;
  logger()->error("The bundled {} font could not be loaded", bundled_monospace_family);
  return 0;
}

}  // namespace kivo::appearance
