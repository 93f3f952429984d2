// The per-user store of setting values: one text (a JSON text, as the settings write it) per
// storage key.
//
// The interface lives here, below the libraries that implement it (kivoui_extras), so that core
// models such as the semantic selection can read their settings. Implementations are safe to
// call from any thread, and a value written by one call is seen by the next.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kivo_core::user_preferences {

class UserPreferences {
 public:
  virtual ~UserPreferences() = default;

  virtual std::expected<void, std::error_code> write_value(std::string_view key,
                                                           std::string_view value) = 0;
  // Absent when there is no usable value; an error only when the store cannot be reached.
  virtual std::expected<std::optional<std::string>, std::error_code> read_value(
      std::string_view key) = 0;
  // Removing a key that has no value succeeds.
  virtual std::expected<void, std::error_code> remove_value(std::string_view key) = 0;
};

}  // namespace kivo_core::user_preferences
