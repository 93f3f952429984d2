/*
 * Builds a desktop entry for the running executable, writes it, then has xdg-mime make it the
 * default for the channel's scheme. The entry's MimeType line and the type given to xdg-mime both
 * take their scheme from `uri::scheme_for`, so the two must stay equal. Each step depends on the
 * one before, and the first failure is logged and ends the registration.
 */
#include "app_services/url_scheme.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include "app_services/uri/uri.h"
#include "channel/state.h"
#include "log.h"
#include "platform/atomic_file.h"
#include "util/windows_util.h"

extern char** environ;

namespace kivo::app_services {
namespace {

namespace fs = std::filesystem;

auto logger() { return kivo::log::get("kivo::app_services::url_scheme"); }

// The stable channel is plain "Kivo"; the others get their debug name appended with no space
// between.
std::string application_name() {
  std::string name = "Kivo";
  auto channel = kivo_core::channel::ChannelState::channel();
  if (channel != kivo_core::channel::Channel::Stable) name += kivo_core::channel::debug_name(channel);
  return name;
}

// Inside the Exec key's double quotes: backslash before '"', '`', '$' and '\'; '%' doubled.
std::string exec_quoted(const std::string& path) {
  // Example: the path /opt/a"b%c becomes "/opt/a\"b%%c", outer quotes included.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

void set_default_handler(std::string entry, std::string mime_type) {
  // The pointers refer to the parameters' own strings, which outlive the spawn; the list must end
  // with a null pointer.
  const char* argv[] = {"xdg-mime", "default", entry.c_str(), mime_type.c_str(), nullptr};
  pid_t pid = -1;
  int failed = ::posix_spawnp(&pid, "xdg-mime", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  // posix_spawnp returns the error number instead of setting errno.
  if (failed != 0) {
    logger()->error("Could not run xdg-mime to register the URL scheme: {}", std::strerror(failed));
    return;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, so a child ended by a signal is logged
  // as -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    logger()->error("xdg-mime did not register the URL scheme (status {})", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

}  // namespace

fs::path desktop_entry_path() {
  fs::path base;
  // A relative XDG_DATA_HOME is ignored like an unset one, and HOME is tried next.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && fs::path(data).is_absolute()) {
    base = data;
  } else if (const char* home = std::getenv("HOME")) {
    base = fs::path(home) / ".local" / "share";
  }
  // With neither variable usable, base is empty and the result is the relative "applications/<app
  // id>.desktop", which `register_url_scheme` recognises and refuses.
  return base / "applications" / (kivo_core::channel::ChannelState::app_id().to_string() + ".desktop");
}

std::string desktop_entry(const fs::path& executable) {
  std::string scheme(uri::scheme_for(kivo_core::channel::ChannelState::channel()));
  // %u stands outside the quoted path, so the launcher replaces it with the clicked URL as an
  // argument of its own.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + application_name() + "\n"
         "Exec=" + exec_quoted(executable.string()) + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/" + scheme + ";\n";
}

void register_url_scheme() {
  auto found = util::current_executable();
  if (!found) {
    logger()->error("Could not get path to current executable for registering URI scheme: {}", found.error());
    return;
  }
  const fs::path& executable = *found;
  fs::path entry = desktop_entry_path();
  if (entry.parent_path() == "applications") {
    logger()->error("Could not find the user's applications folder for registering URI scheme");
    return;
  }
  // The entry must be on disk before xdg-mime runs, since the default handler refers to it by file
  // name.
  if (auto written = kivoui_extras::platform::write_file_atomically(entry, desktop_entry(executable), 0644); !written) {
    logger()->error("Could not write the desktop entry {}: {}", entry.string(), written.error().message());
    return;
  }
  std::string mime_type = "x-scheme-handler/" + std::string(uri::scheme_for(kivo_core::channel::ChannelState::channel()));
  set_default_handler(entry.filename().string(), mime_type);
}

}  // namespace kivo::app_services
