// URLs, parsed with libcurl's URL API. Only absolute URLs with a scheme parse.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

struct Url {
  std::string text;  // the normalised URL
  std::string scheme;
  std::string host;
  std::optional<int> port;
  std::string path;
  std::string query;
  std::string fragment;

  static std::optional<Url> parse(std::string_view text);
};

}  // namespace kivo
