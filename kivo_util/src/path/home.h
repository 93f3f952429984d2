// The user's home folder, shown as "~" and expanded back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo::path {

// $HOME when it is an absolute path, else the home folder of the user in the password database
// (a start from a service or `env -i` has no $HOME); none when neither gives one.
std::optional<std::string> home_dir();

// The path with its home prefix shown as "~" (C:\Users\me\src gives ~\src), or unchanged when
// the home is unknown or empty (a shell without $HOME reports one), is not a prefix, or is only
// the start of a longer name (C:\Users\meg).
std::string strip_home(std::string_view path, std::optional<std::string_view> home);

// A leading "~" component replaced by the home folder ("~" alone gives the home alone, "~/x"
// gives home/x); any other path, or an unknown home, gives the path back.
std::string expand_tilde(std::string path);

}  // namespace kivo::path
