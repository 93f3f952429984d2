// Whole-file reads and writes, as the local file model runs them on the blocking-work pool.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kivo_files {

// The file as UTF-8 text; content that is not valid UTF-8 is an invalid-data error
// (std::errc::illegal_byte_sequence), never a lossy text.
std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path);

// Creates the missing parent folders (when the path has a non-empty parent), then writes the
// content, creating or truncating the file. A failure to create a folder leaves the file unwritten.
std::expected<void, std::error_code> write_text_file(const std::filesystem::path& path, std::string_view content);


}  // namespace kivo_files
