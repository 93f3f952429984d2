/*
 * Checks a URL or path and passes it as the single argument to xdg-open, which runs as a separate
 * process. Errors come back as text; the service method logs them instead, since its caller gets
 * no result.
 */
#include "platform/open_url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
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
    // The character functions are undefined for negative values, which a plain char above 0x7F may
    // hold.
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

namespace {

std::expected<void, std::string> run_xdg_open(std::string target) {
  command::blocking::Command command("xdg-open");
  command.arg(std::move(target));
  command.stdin_mode = command::blocking::Stdio::null;
  auto child = command::blocking::spawn_in_job(command);
  if (!child) return std::unexpected("could not start xdg-open: " + child.error().message());
  // Waiting reaps the child so it does not stay a zombie, and detaching keeps the caller from
  // blocking. The exit status is discarded, so success means only that xdg-open started.
  std::thread([child = std::move(*child)]() mutable { (void)child.wait(); }).detach();
  return {};
}

}  // namespace

std::expected<void, std::string> open_url_on_desktop(std::string_view url) {
  if (!is_openable_url(url)) return std::unexpected("not a URL the desktop may open");
  return run_xdg_open(std::string(url));
}

std::expected<void, std::string> open_path_on_desktop(std::string_view path) {
  if (path.empty()) return std::unexpected("an empty path");
  if (std::ranges::any_of(path, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::unexpected("a path with control characters");
  std::error_code error;
  // With /tmp as the working directory, -notes becomes /tmp/-notes. The path need not exist, and
  // the error_code overload reports failure without throwing.
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) return std::unexpected(error.message());
  return run_xdg_open(absolute.string());
}

void PlatformServices::open_url(std::string_view url) {
  if (auto opened = open_url_on_desktop(url); !opened)
    kivo::log::get("kivoui::platform")->error("Could not open a link: {}", opened.error());
}

}  // namespace kivoui::platform
