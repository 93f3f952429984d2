// The home folder shown as "~" and expanded back; the home folder comes from $HOME.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::path {

// The path with its home prefix shown as "~" (C:\Users\me\src gives ~\src), or unchanged when
// the home is unknown, is not a prefix, or is only the start of a longer name (C:\Users\meg).
std::string strip_home(std::string_view path, std::optional<std::string_view> home);

// A leading "~" component replaced by $HOME ("~" alone gives $HOME alone, "~/x" gives $HOME/x);
// any other path, or an unset $HOME, gives the path back.
std::string expand_tilde(std::string path);

}  // namespace kivo::path
