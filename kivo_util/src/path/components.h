// Splitting path texts into components, by flavour and independently of the host.
//
// Unix texts split at "/": repeated separators collapse, interior "." parts drop out, a leading
// "/" is the root. Windows texts split at "\" and "/" and start with an optional prefix: a drive
// ("C:"), a UNC share ("\\server\share", also "//wsl$/Ubuntu"), a verbatim form ("\\?\C:",
// "\\?\UNC\server\share", "\\?\name") or a device ("\\.\name"). Pure text work.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::path {

enum class Flavour { Unix, Windows };

enum class PrefixKind { None, Disk, Unc, Verbatim, VerbatimDisk, VerbatimUnc, DeviceNs };

struct Component {
  enum class Kind { Prefix, Root, CurDir, ParentDir, Normal };
  Kind kind;
  std::string_view text;  // the component as written ("C:", "\", "..", "name")
  std::size_t end;        // offset just past the component in the parsed text
  PrefixKind prefix = PrefixKind::None;

  bool is_name(std::string_view name) const { return kind == Kind::Normal && text == name; }
};

// The components of `text`; views into it.
std::vector<Component> components(std::string_view text, Flavour flavour);

// The component's text as it is appended: the Windows root is "\", the Unix root "/".
std::string_view component_text(const Component& component, Flavour flavour);

// Appends one part with the Windows joining rule: one "\" between parts, nothing normalised.
void push_windows(std::string& path, std::string_view part);

}  // namespace kivo::path
