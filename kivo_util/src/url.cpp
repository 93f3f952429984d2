/*
 * Parses a URL by giving the text to a libcurl URL handle and copying each component out as an
 * owned string. The handle lives for one call, and a missing library, a failed handle or a refused
 * text gives nullopt.
 */
#include "url.h"

#include <memory>

#include "curl_library.h"

namespace kivo {
namespace {

struct UrlDeleter {
  const curl::Library* curl;
  void operator()(CURLU* url) const { curl->url_cleanup(url); }
};

// A component that the URL lacks makes url_get fail and comes back as an empty string. The text
// libcurl allocates is copied first and then released with libcurl's own free.
std::string part(const curl::Library& curl, CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl.url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl.free(value);
  return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  const curl::Library* curl = curl::library();
  if (!curl) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> handle(curl->url(), UrlDeleter{curl});
  if (!handle) return std::nullopt;
  // libcurl reads up to a null byte, which a string_view does not promise.
  std::string owned(text);
  // Non-ASCII and spaces are refused rather than guessed at; file URLs may have no host.
  if (curl->url_set(handle.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  Url url;
  url.text = part(*curl, handle.get(), CURLUPART_URL);
  url.scheme = part(*curl, handle.get(), CURLUPART_SCHEME);
  url.host = part(*curl, handle.get(), CURLUPART_HOST);
  // Without flags libcurl reports no default port, so the field stays unset unless the text names
  // one.
  if (auto port = part(*curl, handle.get(), CURLUPART_PORT); !port.empty()) url.port = std::stoi(port);
  url.path = part(*curl, handle.get(), CURLUPART_PATH);
  url.query = part(*curl, handle.get(), CURLUPART_QUERY);
  url.fragment = part(*curl, handle.get(), CURLUPART_FRAGMENT);
  return url;
}

}  // namespace kivo
