// Text rules for SSH: which command lines start an SSH session, when an SSH command's output
// shows the login has ended, and how a script becomes one command line for a remote shell.
//
// Pure functions; the fixed patterns are compiled once on first use and shared read-only, so
// any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace kivo::terminal::ssh::util {

enum class SshLoginCheck : std::uint8_t { LastLoginSeen, Inconclusive, AwaitingUserInput, PromptSeen };
enum class SshCommandKind : std::uint8_t { Gcloud, ElasticBeanstalk, DigitalOcean, Ssh };

// The script as one line ending in a single line feed.
std::string script_to_one_line(std::string_view script);
SshLoginCheck detect_end_of_ssh_login(std::string_view output);
std::optional<SshCommandKind> classify_ssh_command(std::string_view command);

// Where an interactive SSH login goes; either part may be unknown (a wrapper such as gcloud
// hides both).
struct SshDestination {
  std::optional<std::string> host;
  std::optional<std::string> port;
  bool operator==(const SshDestination&) const = default;
};
// The destination of a command line that logs in interactively; nothing for a command that is no
// SSH, runs a remote command, or asks for no terminal (-T, -W).
std::optional<SshDestination> parse_interactive_ssh_command(std::string_view command);
const re2::RE2& prompt_end_regex();

}  // namespace kivo::terminal::ssh::util
