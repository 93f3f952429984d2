/*
 * Fetches the bytes of a URL through libcurl, with an optional file on disk as a cache. fetch_url
 * tries the caller's cache file first; otherwise it downloads into a Body through on_data, checks
 * size, transfer result and HTTP status, and hands the bytes to write_cache_file before returning
 * them. A failed cache write is only logged, and the download still succeeds. fetch_url calls
 * neither parse_url nor cache_file_path, so normalising the URL and choosing the file are up to
 * the caller.
 */
#include "assets/url_fetch.h"

#include "curl_library.h"
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "assets/sip_hash.h"
#include "log.h"

namespace kivoui::assets {

namespace {

auto logger() { return kivo::log::get("kivoui::assets::asset_cache"); }

struct Body {
  std::vector<std::uint8_t> bytes;
  std::size_t cap = 0;
  // Tells an abort made by on_data apart from other transfer errors.
  bool over_cap = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  // A chunk that would pass the cap is dropped whole: with a cap of 100 and 90 bytes held, 20 more
  // abort, while 10 more still fit.
  if (body->bytes.size() + n > body->cap) {
    body->over_cap = true;
    return 0;  // aborts the transfer
  }
  body->bytes.insert(body->bytes.end(), data, data + n);
  return n;
}

std::expected<std::vector<std::uint8_t>, AssetError> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(AssetError{"Unable to read " + path.string(), {std::strerror(errno)}});
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(AssetError{"Unable to read " + path.string(), {std::strerror(errno)}});
  return bytes;
}

// Whole file to a temporary beside it, flushed, then renamed over the target.
void write_cache_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  if (!path.has_parent_path()) {
    logger()->error("attempted to write cache file in filesystem root");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) logger()->error("Error creating directory for cache files: {}", ec.message());
  // The temporary sits in the target's own directory because a rename cannot cross file systems.
  // The random number keeps two writers of the same target apart.
  const auto temporary = path.parent_path() / fmt::format(".{}.{}.tmp", path.filename().string(), std::random_device{}());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    logger()->error("Error opening file: {}", std::strerror(errno));
    return;
  }
  bool ok = true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    logger()->error("Error writing to file: {}", std::strerror(errno));
    ok = false;
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
    logger()->error("Error flushing file: {}", std::strerror(errno));
    ok = false;
  }
  std::fclose(file);
  if (ok) std::filesystem::rename(temporary, path, ec);
  // On failure only the temporary is removed; a cache file already at the target stays as it was.
  if (!ok || ec) {
    if (ec) logger()->error("Error writing to file: {}", ec.message());
    std::filesystem::remove(temporary, ec);
  }
}

}  // namespace

std::filesystem::path cache_file_path(const std::string& url, const std::filesystem::path& cache_dir) {
  SipHasher13 hasher;
  hasher.write_str(url);
  // The hex is not padded, so names vary in length: a hash of 0xab gives "ab".
  return cache_dir / fmt::format("{:x}", hasher.finish());
}

std::expected<std::string, AssetError> parse_url(const std::string& text) {
  const kivo::curl::Library* lib = kivo::curl::library();
  if (!lib) return std::unexpected(AssetError{"Url failed to parse", {"libcurl could not be loaded"}});
  CURLU* handle = lib->url();
  const CURLUcode rc = lib->url_set(handle, CURLUPART_URL, text.c_str(), 0);
  std::string normalised;
  if (rc == CURLUE_OK) {
    char* out = nullptr;
    if (lib->url_get(handle, CURLUPART_URL, &out, 0) == CURLUE_OK) normalised = out;
    // libcurl allocated this string, so its own free releases it, after the copy into
    // `normalised`.
    lib->free(out);
  }
  lib->url_cleanup(handle);
  if (rc != CURLUE_OK) return std::unexpected(AssetError{std::string("Url failed to parse: ") + lib->url_strerror(rc), {}});
  return normalised;
}

std::expected<std::vector<std::uint8_t>, AssetError> fetch_url(const std::string& url,
                                                               const std::optional<std::filesystem::path>& cache_file,
                                                               const DownloadLimits& limits) {
  if (cache_file) {
    std::error_code ec;
    // A failed status query counts as a cache miss and leads to a download.
    if (std::filesystem::status(*cache_file, ec).type() != std::filesystem::file_type::not_found && !ec) {
      logger()->debug("Reading bytes from cached file: {}", cache_file->string());
      auto bytes = read_file(*cache_file);
      // A cache file that exists but cannot be read ends the call with that error; no download is
      // tried.
      if (!bytes) return bytes;
      // An empty cache file counts as a miss, and a successful download then replaces it.
      if (!bytes->empty()) return bytes;
    }
  }

  const kivo::curl::Library* lib = kivo::curl::library();
  if (!lib) return std::unexpected(AssetError{"Unable to create an HTTP client", {"libcurl could not be loaded"}});
  CURL* curl = lib->easy_init();
  if (!curl) return std::unexpected(AssetError{"Unable to create an HTTP client", {}});
  Body body;
  body.cap = limits.max_bytes;
  // Zeroed so that the first byte shows later whether libcurl wrote a message. Like `body`, it has
  // to outlive easy_perform.
  char error[CURL_ERROR_SIZE] = {};
  lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  lib->easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limits.timeout.count()));
  lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  // This refuses a response whose declared length is too large; on_data counts what arrives, which
  // also covers one that declares no length.
  lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  // Keeps libcurl from using signals for time-outs, which would be unsound in a program with
  // several threads.
  lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
  lib->easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode rc = lib->easy_perform(curl);
  long status = 0;
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->easy_cleanup(curl);
  // Tested before the general error, because an abort by on_data also makes `rc` a failure and
  // would be reported as a mere write error.
  if (body.over_cap || rc == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(AssetError{"Download failed", {fmt::format("response larger than {} bytes", limits.max_bytes)}});
  if (rc != CURLE_OK)
    return std::unexpected(AssetError{"Download failed", {error[0] ? error : lib->easy_strerror(rc)}});
  // An HTTP error such as 404 is still a completed transfer for libcurl, so the status needs its
  // own check.
  if (status < 200 || status > 299)
    return std::unexpected(AssetError{"Download failed", {fmt::format("HTTP status {}", status)}});
  if (cache_file) write_cache_file(*cache_file, body.bytes);
  return std::move(body.bytes);
}

}  // namespace kivoui::assets
