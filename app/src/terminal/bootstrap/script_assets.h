// The shell-integration scripts compiled into the program ("bundled/bootstrap/...",
// "bundled/ssh/..."), and their lookup by path.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kivo::terminal::bootstrap {

struct ScriptAsset {
  std::string_view path;
  std::string_view bytes;
};

// Every script asset; the table is generated at build time.
std::span<const ScriptAsset> script_assets();

// The bytes of the asset at `path`, or nothing.
std::optional<std::string_view> find_script_asset(std::string_view path);

}  // namespace kivo::terminal::bootstrap
