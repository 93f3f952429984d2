#include "terminal/ssh/script_text.h"

#include "fatal.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/bootstrap/script_assets.h"

namespace kivo::terminal::ssh {

std::string script_text(std::string_view path, std::string_view missing_message) {
  const std::optional<std::string_view> bytes = bootstrap::find_script_asset(path);
  if (!bytes) kivo::fatal(std::string(missing_message));
  return bootstrap::expand_includes(*bytes);
}

}  // namespace kivo::terminal::ssh
