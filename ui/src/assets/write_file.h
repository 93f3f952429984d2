// Writing a byte buffer to a file, creating its missing parent directories first.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace kivoui::assets {

// Creates or truncates the file and writes every byte (in pieces of at most 8,192 bytes,
// retrying interrupted writes).
std::expected<void, std::error_code> write_file_creating_parents(const std::filesystem::path& path,
                                                                 std::span<const std::uint8_t> bytes);

}  // namespace kivoui::assets
