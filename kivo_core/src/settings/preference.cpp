/*
 * Turns a setting's JSON text and sync mode into its cloud record, rejecting a mode that never
 * syncs before any parsing is done.
 */
#include "settings/preference.h"

namespace kivo_core::settings {

std::expected<Preference, std::string> make_preference(std::string_view storage_key, std::string_view json_text,
                                                       SyncToCloud sync) {
  if (!sync.syncs()) return std::unexpected(std::string("Cannot create a preference with SyncToCloud::Never"));
  auto value = json::parse(json_text);
  if (!value) return std::unexpected("Failed to parse preference value " + value.error());
  // Never has already returned, so a mode other than Globally is PerPlatform here.
  return Preference{std::string(storage_key), std::move(*value),
                    sync.mode == SyncToCloud::Mode::Globally ? Platform::Global : current_platform};
}

}  // namespace kivo_core::settings
