#include "platform/open_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

#include "blocking/command.h"
#include "log.h"
#include "platform/window.h"

namespace kivoui::platform {

namespace {

constexpr std::array<std::string_view, 4> openable_schemes{"http", "https", "mailto", "file"};

}  // namespace

bool is_openable_url(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return false;
    scheme += static_cast<char>(std::tolower(u));
  }
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  if (std::ranges::find(openable_schemes, scheme) == openable_schemes.end()) return false;
  return std::ranges::none_of(url, [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::expected<void, std::string> open_url_on_desktop(std::string_view url) {
  if (!is_openable_url(url)) return std::unexpected("not a URL the desktop may open");
  command::blocking::Command command("xdg-open");
  command.arg(std::string(url));
  command.stdin_mode = command::blocking::Stdio::null;
  auto child = command::blocking::spawn_in_job(command);
  if (!child) return std::unexpected("could not start xdg-open: " + child.error().message());
  std::thread([child = std::move(*child)]() mutable { (void)child.wait(); }).detach();
  return {};
}

void PlatformServices::open_url(std::string_view url) {
  if (auto opened = open_url_on_desktop(url); !opened)
    kivo::log::get("kivoui::platform")->error("Could not open a link: {}", opened.error());
}

}  // namespace kivoui::platform
