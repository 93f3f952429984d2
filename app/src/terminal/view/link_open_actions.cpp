/*
 * Decides how the hovered link's menu offers to open its target. OpenInKivoDefaults::from reads
 * the user's settings, and open_in_kivo_item uses them to build an item for Markdown or source
 * files. The click hint is passed by reference and moves into that item only when the application
 * is the default opener; otherwise it stays with the caller.
 */
#include "terminal/view/link_open_actions.h"

#include <system_error>

#include "languages/languages.h"
#include "settings/code.h"
#include "settings/external_editor.h"
#include "text/utf8.h"
#include "util/markdown_file.h"

namespace kivo::terminal::view {
namespace {

template <typename G>
const G* group(const kivoui::core::AppContext& app) {
  // Registration is tested first, so an unregistered group gives null and the caller keeps its
  // built-in default.
  return app.has_singleton_model<G>() ? &app.read_model(app.get_singleton_model<G>()) : nullptr;
}

std::optional<std::string> take_hint_if(bool take, std::optional<std::string>& hint) {
  if (!take) return std::nullopt;
  // exchange empties the caller's hint; a plain move would leave the optional engaged, and the
  // hint could appear on two items.
  return std::exchange(hint, std::nullopt);
}

}  // namespace

OpenInKivoDefaults OpenInKivoDefaults::from(const kivoui::core::AppContext& app) {
  namespace editor = util::file::external_editor::settings;
  OpenInKivoDefaults defaults;
  if (const auto* g = group<editor::ExternalEditorSettings>(app)) {
    defaults.prefer_markdown_viewer = g->get<editor::PreferMarkdownViewer>();
  }
  if (const auto* g = group<settings::code::CodeSettings>(app)) {
    defaults.code_as_default_editor = g->get<settings::code::CodeAsDefaultEditor>();
  }
  return defaults;
}

std::string_view link_open_label(const HoveredLink& link) {
  if (link.kind == HoveredLink::Kind::Url) return "Open Link";
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(link.target), error)) return "Open Folder";
  return "Open File";
}

std::string link_click_hint() { return std::string("[") + "Ctrl +" + " Click]"; }

std::optional<LinkMenuItem> open_in_kivo_item(LinkPath path, LinkLocation location, std::optional<std::string>& hint,
                                              std::shared_ptr<LinkActionTarget> target,
                                              const OpenInKivoDefaults& defaults) {
  // Markdown first: such a file never goes to the code pane.
  if (util::is_markdown_file(path.path)) {
    return LinkMenuItem{"Open in Kivo", take_hint_if(defaults.prefer_markdown_viewer, hint),
                        link_action::OpenFileInKivo{std::move(path)}, std::move(target)};
  }
  if (is_code_file(path.path)) {
    return LinkMenuItem{"Open in Kivo", take_hint_if(defaults.code_as_default_editor, hint),
                        link_action::OpenCodeInKivo{location, std::move(path)}, std::move(target)};
  }
  // The hint is untouched here, so the caller still has it for the plain open item.
  return std::nullopt;
}

bool is_code_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // ".." needs this test: its last dot is at index 1, so the dotfile check below would let it
  // through.
  if (name.empty() || name == ".." || name == ".") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  // Only the last extension counts: in "archive.tar.gz" the dot is at 11 and "gz" remains. The
  // view borrows from name, which must stay alive until the lookup ends.
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!kivo::text::is_valid_utf8(extension)) return false;
  return languages::language_for_extension(extension) != nullptr;
}

}  // namespace kivo::terminal::view
