// What the hovered link's tooltip menu offers for opening it: the plain open item's label, and an
// "Open in Kivo" item for a file the application shows itself (Markdown in its viewer, a source
// file of a known language in its code pane). The click hint goes to whichever item a
// modifier-click on the link performs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_context.h"
#include "terminal/view/link_hover.h"

namespace kivo::terminal::view {

// A path as the hovered link holds it, with its flag byte.
struct LinkPath {
  std::filesystem::path path = {};
  std::uint8_t flag = 0;
  bool operator==(const LinkPath&) const = default;
};

// Where in the file the link points, carried unchanged to the code pane.
struct LinkLocation {
  std::optional<std::uint64_t> line = {};
  std::optional<std::uint64_t> column = {};
  bool operator==(const LinkLocation&) const = default;
};

namespace link_action {
struct OpenFileInKivo {
  LinkPath path = {};
  bool operator==(const OpenFileInKivo&) const = default;
};
struct OpenCodeInKivo {
  LinkLocation location = {};
  LinkPath path = {};
  bool operator==(const OpenCodeInKivo&) const = default;
};
}  // namespace link_action
using LinkOpenAction = std::variant<link_action::OpenFileInKivo, link_action::OpenCodeInKivo>;

// Through which the chosen item's action reaches the terminal view.
using LinkActionTarget = std::function<void(const LinkOpenAction&)>;

struct LinkMenuItem {
  std::string label = {};
  std::optional<std::string> hint = {};
  LinkOpenAction action = {};
  std::shared_ptr<LinkActionTarget> target = {};
};

// Whether the application is the default opener of each kind of file.
struct OpenInKivoDefaults {
  bool prefer_markdown_viewer = true;
  bool code_as_default_editor = false;

  // From the settings groups; their defaults where a group is not registered.
  static OpenInKivoDefaults from(const kivoui::core::AppContext& app);
};

// "Open Link" for a URL; "Open Folder" for a path that names a directory (links followed; any
// error counts as not one), "Open File" otherwise.
std::string_view link_open_label(const HoveredLink& link);

// "[Ctrl + Click]": the hint the caller offers to `open_in_kivo_item` and then puts, if still
// there, on the plain open item.
std::string link_click_hint();

// The "Open in Kivo" item, or none. It takes the hint out of `hint` only where the application is
// the default opener of that kind of file.
std::optional<LinkMenuItem> open_in_kivo_item(LinkPath path, LinkLocation location, std::optional<std::string>& hint,
                                              std::shared_ptr<LinkActionTarget> target,
                                              const OpenInKivoDefaults& defaults);

// True when the file name's extension names a known language ("main.rs"); false for no
// extension, a dotfile, "..", or an extension that is not UTF-8.
bool is_code_file(const std::filesystem::path& path);

}  // namespace kivo::terminal::view
