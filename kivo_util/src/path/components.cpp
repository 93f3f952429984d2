/*
 * Breaks a path text into prefix, root and named parts without touching the file system. For
 * Windows texts windows_prefix first measures the prefix, and its kind decides which characters
 * separate the rest. An optional root follows, then a loop cuts out the remaining parts.
 * Components hold views, so the parsed text must outlive them.
 */
#include "path/components.h"

namespace kivo::path {
namespace {

bool is_windows_separator(char c) { return c == '\\' || c == '/'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Offset of the next separator at or after `from`, or the end.
std::size_t next_separator(std::string_view text, std::size_t from, bool backslash_only) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (backslash_only ? text[i] == '\\' : is_windows_separator(text[i])) return i;
  }
  return text.size();
}

struct Prefix {
  PrefixKind kind = PrefixKind::None;
  std::size_t length = 0;
};

// Measures the prefix without the separator after it, which is left to become the root. The "\\?\"
// and "\\.\" forms are tested before the share form, which would otherwise take "?" or "." as a
// server name.
Prefix windows_prefix(std::string_view text) {
  if (text.size() >= 2 && is_windows_separator(text[0]) && is_windows_separator(text[1])) {
    if (text.starts_with("\\\\?\\")) {
      std::string_view rest = text.substr(4);
      if (rest.starts_with("UNC\\")) {
        // The server starts at 8, past "\\?\UNC\". In "\\?\UNC\srv\share\x" it ends at 11 and the
        // share at 17, the prefix length. With no share, the prefix runs to the end of the text.
        std::size_t server_end = next_separator(text, 8, true);
        std::size_t share_end =
            server_end < text.size() ? next_separator(text, server_end + 1, true) : server_end;
        return {PrefixKind::VerbatimUnc, share_end};
      }
      if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
        // Four characters of "\\?\" plus the drive letter and colon.
        return {PrefixKind::VerbatimDisk, 6};
      }
      return {PrefixKind::Verbatim, next_separator(text, 4, true)};
    }
    if (text.starts_with("\\\\.\\")) return {PrefixKind::DeviceNs, next_separator(text, 4, false)};
    std::size_t server_end = next_separator(text, 2, false);
    if (server_end == 2) return {};  // no server name: not a share
    std::size_t share_end =
        server_end < text.size() ? next_separator(text, server_end + 1, false) : server_end;
    return {PrefixKind::Unc, share_end};
  }
  if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') return {PrefixKind::Disk, 2};
  return {};
}

}  // namespace

std::vector<Component> components(std::string_view text, Flavour flavour) {
  std::vector<Component> out;
  std::size_t pos = 0;
  bool verbatim = false;
  if (flavour == Flavour::Windows) {
    Prefix prefix = windows_prefix(text);
    if (prefix.kind != PrefixKind::None) {
      out.push_back({Component::Kind::Prefix, text.substr(0, prefix.length), prefix.length, prefix.kind});
      pos = prefix.length;
      verbatim = prefix.kind == PrefixKind::Verbatim || prefix.kind == PrefixKind::VerbatimDisk ||
                 prefix.kind == PrefixKind::VerbatimUnc;
    }
  }
  auto is_separator = [&](char c) {
    if (flavour == Flavour::Unix) return c == '/';
    // After a verbatim prefix "/" is an ordinary character, so "a/b" stays one part.
    return verbatim ? c == '\\' : is_windows_separator(c);
  };
  // "C:\a" gets a root here, but "C:a" does not. Further separators in a row give empty parts,
  // which the loop skips.
  if (pos < text.size() && is_separator(text[pos])) {
    out.push_back({Component::Kind::Root, text.substr(pos, 1), pos + 1});
    ++pos;
  }
  const bool may_start_with_dot = out.empty();
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string_view part = text.substr(pos, end - pos);
    if (part == ".") {
      // Only a leading "." of a relative path is a component; elsewhere it drops out.
      if (may_start_with_dot && out.empty()) out.push_back({Component::Kind::CurDir, part, end});
    } else if (part == "..") {
      // Kept as written, not cancelled against the part before it: "a/../b" gives three
      // components.
      out.push_back({Component::Kind::ParentDir, part, end});
    } else if (!part.empty()) {
      out.push_back({Component::Kind::Normal, part, end});
    }
    // Steps over the separator; after the last part this may pass the end of the text, which ends
    // the loop.
    pos = end + 1;
  }
  return out;
}

// A Windows root may have been written "/", so its text is replaced; other components keep their
// spelling.
std::string_view component_text(const Component& component, Flavour flavour) {
  if (component.kind == Component::Kind::Root) return flavour == Flavour::Windows ? "\\" : "/";
  return component.text;
}

// Adds no separator to an empty path or next to an existing one: pushing "C:", "\" and "a" in turn
// gives "C:\a".
void push_windows(std::string& path, std::string_view part) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && !part.starts_with('\\')) {
    path += '\\';
  }
  path += part;
}

}  // namespace kivo::path
