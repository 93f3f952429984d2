// Registration of the channel's URL scheme with the desktop, so that links ("kivo://...") and the
// browser's sign-in redirect open this executable: a desktop entry declaring
// x-scheme-handler/<scheme>, made the user's default handler with `xdg-mime default`.
// Rewritten at every start of a primary instance, so it names the executable that ran last.
#pragma once

#include <filesystem>
#include <string>

namespace kivo::app_services {

// "<app id>.desktop" in $XDG_DATA_HOME/applications (else ~/.local/share/applications).
std::filesystem::path desktop_entry_path();

// The entry's text for `executable`; the path is quoted and escaped for the Exec key.
std::string desktop_entry(const std::filesystem::path& executable);

// Writes the entry and waits for xdg-mime to make it the scheme's handler; slow (an fsync and a
// shell script), so the launch runs it on a thread. Failures are logged, never fatal.
void register_url_scheme();

}  // namespace kivo::app_services
