// Deep links: every app URL that reaches the running application goes through
// `handle_incoming_url`, on the UI thread. Failures never stop the program: each ends as a warning
// (target "kivo::uri"). Links never run anything by themselves: a file link opens a session at the
// file's folder and puts the quoted path into its input, where the user confirms it with Enter.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/state.h"
#include "core/app_context.h"
#include "terminal/shell/shell_type.h"
#include "url.h"

namespace kivo::uri {

enum class UrlHost { Auth, Team, Action, Launch, SharedSession, Drive, Settings, Home };
enum class UrlAction { NewTab, NewWindow, DockerOpenSubshell };

// "kivo", "kivobeta", ... "kivolocal".
std::string_view scheme_for(kivo_core::channel::Channel channel);

std::expected<UrlHost, std::string> parse_host(std::string_view host);
std::expected<UrlAction, std::string> parse_action(std::string_view path);

// The query's pairs decoded as application/x-www-form-urlencoded, in order.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);
// A later pair with the same key replaces the earlier value.
std::map<std::string, std::string, std::less<>> query_map(std::string_view query);
// Percent-encodes everything but unreserved characters and "/", for a value put into a query.
std::string percent_encode(std::string_view text);

// The argument of the docker action: the command line and the shell it runs.
struct DockerSubshell {
  std::string command;
  terminal::ShellType shell;
};
// Validates the query and builds "docker exec -it [--user 'u'] 'id' 'shell'", each value quoted
// so that the shell passes it to docker byte for byte.
std::expected<DockerSubshell, std::string> docker_subshell(std::string_view query);

// The text put into a session's input for a file link: the path quoted as one shell word.
std::string quoted_file_command(std::string_view path);

void handle_incoming_url(Url url, kivoui::core::AppContext& app);

// The global actions a link dispatches whose handlers live with the root view.
namespace actions {
inline constexpr const char* open_new = "root_view:open_new";
inline constexpr const char* open_new_from_path = "root_view:open_new_from_path";
inline constexpr const char* add_session_at_path = "root_view:add_session_at_path";
inline constexpr const char* add_file_pane = "root_view:add_file_pane";
inline constexpr const char* open_new_with_file_notebook = "root_view:open_new_with_file_notebook";
inline constexpr const char* handle_incoming_auth_url = "root_view:handle_incoming_auth_url";
inline constexpr const char* open_team_settings_page = "root_view:open_team_settings_page";
inline constexpr const char* handle_team_intent_link_action = "root_view:handle_team_intent_link_action";
inline constexpr const char* join_shared_session = "root_view:join_shared_session";
inline constexpr const char* open_drive_object_existing_window = "root_view:open_drive_object_existing_window";
inline constexpr const char* open_drive_object_new_window = "root_view:open_drive_object_new_window";
inline constexpr const char* open_team_settings_invite_existing =
    "root_view:open_team_settings_with_email_invite_in_existing_window";
inline constexpr const char* open_team_settings_invite_new = "root_view:open_team_settings_with_email_invite_in_new_window";
inline constexpr const char* open_launch_config = "root_view:open_launch_config";
inline constexpr const char* open_docker_subshell =
    "root_view:open_new_tab_insert_subshell_command_and_bootstrap_if_supported";
}  // namespace actions

// The argument of the path actions: the directory, and for a file link the quoted command the
// new session's input is filled with (never executed without the user).
struct PathArgument {
  std::string path;
  std::optional<std::string> input_text;
};

}  // namespace kivo::uri
