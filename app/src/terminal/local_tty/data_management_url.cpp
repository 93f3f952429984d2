#include "terminal/local_tty/data_management_url.h"

#include "app_services/uri/uri.h"

namespace kivo::terminal::local_tty {

std::string data_management_url(std::string_view server_root_url, const std::optional<std::string>& custom_token) {
  std::string url(server_root_url);
  url += "/data_management";
  if (custom_token) {
    url += "?customToken=";
    // Unlike a path, a query value keeps no "/" as such either.
    for (char c : kivo::uri::percent_encode(*custom_token)) {
      if (c == '/') {
        url += "%2F";
      } else {
        url += c;
      }
    }
  }
  return url;
}

}  // namespace kivo::terminal::local_tty
