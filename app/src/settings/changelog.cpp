/*
 * Keeps a JSON object in the settings store that maps version texts to true. Both functions fetch
 * and parse the whole text on each call, so nothing is cached between them. The query answers "not
 * shown" for missing or odd data, while marking adds one member and writes the whole object back.
 */
#include "settings/changelog.h"

#include "log.h"
#include "settings/json_codec.h"

namespace kivo::settings::changelog {
namespace {

constexpr std::string_view versions_key = "ChangelogVersions";

}  // namespace

bool changelog_shown(std::string_view version, kivoui::core::AppContext& app) {
  auto stored = kivo_core::settings::store_of(app).stored_text(versions_key);
  if (!stored || !*stored) return false;
  auto record = kivo_core::settings::json::parse(**stored);
  if (!record) {
    log::get("kivo::settings")->warn("Error deserializing changlog user default {}", record.error());
    return false;
  }
  if (!record->is_object()) return false;
  auto found = record->find(std::string(version));
  // The type is tested first because get<bool>() throws on other kinds of value; a 1 or "true"
  // counts as not shown.
  return found != record->end() && found->is_boolean() && found->get<bool>();
}

bool mark_changelog_shown(std::string_view version, kivoui::core::AppContext& app) {
  auto& store = kivo_core::settings::store_of(app);
  auto stored = store.stored_text(versions_key);
  kivo_core::settings::json::Json record = kivo_core::settings::json::Json::object();
  if (stored && *stored) {
    auto parsed = kivo_core::settings::json::parse(**stored);
    if (!parsed) return false;
    record = std::move(*parsed);
  }
  // Another kind of value holds no versions; it gives way to the record.
  if (!record.is_object()) record = kivo_core::settings::json::Json::object();
  // Dumped before the change, so the log line shows the earlier versions only.
  auto text = kivo_core::settings::json::dump(record);
  log::get("kivo::settings")->info("Marking changelog {} as shown in versions {}", version, text.value_or("{}"));
  record[std::string(version)] = true;
  // Members come out in byte order of their names: nlohmann's object is an ordered map.
  auto next = kivo_core::settings::json::dump(record);
  if (!next) return false;
  store.write(versions_key, std::move(*next));
  return true;
}

}  // namespace kivo::settings::changelog
