// Downloading a URL's bytes, with an optional copy on disk that later runs read instead.
//
// Safe forms: http and https only (also across redirects), only 2xx bodies are kept, a time-out
// and a size cap bound every download, and the cache file is written whole to a temporary file
// and renamed, so that a reader never sees half a file. Runs on a background thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_source.h"

namespace kivoui::assets {

struct DownloadLimits {
  std::chrono::seconds timeout{60};
  std::chrono::seconds connect_timeout{15};
  std::size_t max_bytes = 256u * 1024 * 1024;
};

// The cache directory joined with the lower-case hex SipHash-1-3 (keys 0) of the URL text
// followed by one 0xFF byte.
std::filesystem::path cache_file_path(const std::string& url, const std::filesystem::path& cache_dir);

// "Url failed to parse: ..." when the text is not an absolute URL.
std::expected<std::string, AssetError> parse_url(const std::string& text);

std::expected<std::vector<std::uint8_t>, AssetError> fetch_url(const std::string& url,
                                                               const std::optional<std::filesystem::path>& cache_file,
                                                               const DownloadLimits& limits = {});

}  // namespace kivoui::assets
