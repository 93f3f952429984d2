/*
 * Decodes the stored status through the JSON codec, whose failure gives the same result as an
 * absent preference.
 */
#include "themes/referral_theme_status.h"

#include "settings/json_codec.h"

namespace kivo::themes {

FetchStatus read_fetch_status(const std::optional<std::string_view>& stored) {
  if (!stored) return FetchStatus::NotFetched;
  return kivo_core::settings::json::read<FetchStatus>(*stored).value_or(FetchStatus::NotFetched);
}

}  // namespace kivo::themes
