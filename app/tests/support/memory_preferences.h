// Preferences kept in memory, for tests that read and write settings without a file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "user_preferences/user_preferences.h"

namespace kivo::test_support {

class MemoryPreferences final : public kivo_core::user_preferences::UserPreferences {
 public:
  MemoryPreferences() = default;
  // Starts with `values`: storage key to JSON text.
  explicit MemoryPreferences(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
    return {};
  }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override {
    values_.erase(std::string(key));
    return {};
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace kivo::test_support
