/*
 * Turns an incoming URL into application actions. `handle_incoming_url` picks a target window,
 * sends "file" URLs down their own path, checks scheme, host and path of the others, and switches
 * on the host. The handlers decode and validate their parameters, then dispatch either to the root
 * view of the target window or, where there is none, as a global action. A URL that fails a check
 * is dropped, mostly with a warning. The decoding, quoting and query helpers keep no state.
 */
#include "app_services/uri/uri.h"

#include <filesystem>
#include <regex>

#include "features/feature_flag.h"
#include "log.h"
#include "text/utf8.h"
#include "user_config/user_config.h"

namespace kivo::uri {
namespace {

namespace fs = std::filesystem;
using kivoui::core::AppContext;
using kivoui::AnyBox;
using kivoui::WindowId;

auto logger() { return kivo::log::get("kivo::uri"); }

// Gives -1 for anything but a hex digit, which is how the decoders recognise a broken escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XY" a byte; a broken escape stays as it is.
std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a+b%20c%zz" becomes "a b c%zz". The bound `i + 2` asks for both digits, so a "%4" at the
    // very end is kept as text.
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, which is "/". The index then skips the two digits, so a
      // decoded "%" never starts another escape.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Like `form_decode`, except that "+" stays a plus: in the path of a URL it is an ordinary
// character, and a file may be named "a+b".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "/settings/x" gives "settings", and an empty path gives an empty segment. One leading slash is
// dropped, no more. The result points into the caller's text, which must outlive it.
std::string_view first_segment(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

// The URL without query and fragment: sign-in links carry their secrets there.
std::string without_query(const Url& url) {
  std::string text = url.text;
  if (auto cut = text.find_first_of("?#"); cut != std::string::npos) text.resize(cut);
  return text;
}

// `window` means something only while `has_target` is true.
struct Target {
  bool has_target = false;
  WindowId window{};
};

Target target_window(const AppContext& app) {
  auto windows = app.window_ids();
  const auto& manager = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>());
  if (auto active = manager.state().active_window) {
    // The active window is used only if it is still in the application's window list; otherwise
    // the first listed window serves.
    for (auto id : windows) {
      if (id == *active) return {true, id};
    }
  }
  if (!windows.empty()) return {true, windows.front()};
  return {};
}

// Empty in two cases, no target window or a window without a root view, so callers test the result
// and not the target alone.
std::optional<kivoui::EntityId> root_of(const AppContext& app, const Target& target) {
  if (!target.has_target) return std::nullopt;
  return app.root_view_id(target.window);
}

void dispatch_to_root(AppContext& app, const Target& target, const char* name, const AnyBox& argument) {
  if (auto root = root_of(app, target)) app.dispatch_action_on_path(target.window, {*root}, name, argument);
}

void dispatch_to_window(AppContext& app, const Target& target, const char* name) {
  if (!target.has_target) {
    logger()->warn("no primary window id to dispatch action to");
    // With no window there is no root view to receive `name`, so the global `open_new` action goes
    // out in its place.
    app.dispatch_global_action(actions::open_new, AnyBox{});
    return;
  }
  dispatch_to_root(app, target, name, AnyBox{});
}

bool is_markdown_like(const fs::path& path) {
  auto lower = [](std::string text) {
    // The cast to unsigned char is needed: `tolower` is undefined for negative values, which bytes
    // above 127 can be where char is signed.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::string extension = lower(path.extension().string());
  // This is the full file name, extension included: "LICENSE" matches and "LICENSE.txt" does not,
  // while "README.MD" matches through its extension.
  std::string stem = lower(path.filename().string());
  return extension == ".md" || extension == ".markdown" || stem == "changelog" || stem == "license";
}

void open_path(bool use_target, const Target& target, const fs::path& path, AppContext& app) {
  // No root, whether because the caller wants none or because none exists, selects the global
  // variant of each action below.
  std::optional<kivoui::EntityId> root = use_target ? root_of(app, target) : std::nullopt;
  if (is_markdown_like(path)) {
    auto argument = AnyBox::make(path.string());
    if (root) {
      app.dispatch_action_on_path(target.window, {*root}, actions::add_file_pane, argument);
    } else {
      app.dispatch_global_action(actions::open_new_with_file_notebook, argument);
    }
    return;
  }
  std::error_code error;
  // The overload with an error code does not throw; a path that is missing or unreadable is simply
  // not a file and is passed on as it stands.
  bool is_file = fs::is_regular_file(path, error);
  // For the file "/tmp/run.sh" the session gets the folder "/tmp" and the input text
  // "'/tmp/run.sh'". The folder "/tmp" is passed as itself, without input text.
  PathArgument argument{is_file ? path.parent_path().string() : path.string(), std::nullopt};
  if (is_file && kivo::text::is_valid_utf8(path.string())) argument.input_text = quoted_file_command(path.string());
  if (root) {
    app.dispatch_action_on_path(target.window, {*root}, actions::add_session_at_path, AnyBox::make(argument));
  } else {
    app.dispatch_global_action(actions::open_new_from_path, AnyBox::make(argument));
  }
}

void handle_file_url(const Url& url, const Target& target, AppContext& app) {
  if (url.path.empty() || !url.path.starts_with('/')) return;
  if (!url.host.empty() && url.host != "localhost") return;  // no remote files on this platform
  std::string path = percent_decode(url.path);
  // "%00" decodes to a NUL, at which system calls would end the path, so they would act on a
  // shorter path than the one checked here.
  if (path.find('\0') != std::string::npos) return;
  open_path(target.has_target, target, fs::path(path), app);
}

void handle_launch(const Url& url, AppContext& app) {
  auto slash = url.path.find('/');
  std::string rest = slash == std::string::npos ? std::string{} : url.path.substr(slash + 1);
  // Cut at "=" or "&" before decoding, so an escaped one stays part of the name: "/a%26b" gives
  // "a&b", while "/a&b" gives "a".
  std::string name = form_decode(rest.substr(0, rest.find_first_of("=&")));
  // Tested on the decoded name, so "%2E%2E%2Fx" is seen as "../x" and refused, as are "/x" and
  // "a/../b".
  bool escapes = name.starts_with("/") || name.starts_with("../") || name.find("/../") != std::string::npos ||
                 (name.size() >= 3 && name.ends_with("/.."));
  if (slash == std::string::npos || name.empty() || escapes) {
    logger()->warn("couldn't turn launch link '{}' into path", url.path);
    return;
  }
  auto config = user_config::find_launch_config(
      name, user_config::load_launch_configs(user_config::launch_configurations_directory()));
  if (!config) {
    logger()->warn("couldn't find a matching file path for '{}'", name);
    return;
  }
  app.dispatch_global_action(actions::open_launch_config, AnyBox::make(std::move(*config)));
}

struct InvalidUri {
  std::string text;
};

void handle_action(const Url& url, const Target& target, AppContext& app) {
  auto action = parse_action(url.path);
  if (!action) {
    logger()->warn("{}", action.error());
    return;
  }
  // Handled before the search for "path", a parameter this action does not use.
  if (*action == UrlAction::DockerOpenSubshell) {
    auto docker = docker_subshell(url.query);
    if (!docker) {
      logger()->warn("error opening docker container: {}", docker.error());
      return;
    }
    app.dispatch_global_action(actions::open_docker_subshell, AnyBox::make(std::move(*docker)));
    return;
  }
  std::optional<std::string> path;
  for (auto& [key, value] : query_pairs(url.query)) {
    if (key == "path") {
      path = std::move(value);
      // The first "path" wins here, whereas `query_map` keeps the last value of a repeated key.
      break;
    }
  }
  if (!path) {
    logger()->warn("Could not parse path to open a new tab/window");
    return;
  }
  // A new-window request passes false and so goes out as a global action even when a window
  // exists; a new tab does so only when it has no window to go to.
  open_path(*action == UrlAction::NewTab && target.has_target, target, fs::path(*path), app);
}

}  // namespace

std::string_view scheme_for(kivo_core::channel::Channel channel) {
  using kivo_core::channel::Channel;
  switch (channel) {
    case Channel::Stable: return "kivo";
    case Channel::Beta: return "kivobeta";
    case Channel::Canary: return "kivocanary";
    case Channel::Preview: return "kivopreview";
    case Channel::Dev: return "kivodev";
    case Channel::Integration: return "kivointegration";
    case Channel::Local: return "kivolocal";
  }
  return "kivo";
}

std::expected<UrlHost, std::string> parse_host(std::string_view host) {
  if (host == "auth") return UrlHost::Auth;
  if (host == "team") return UrlHost::Team;
  if (host == "action") return UrlHost::Action;
  if (host == "launch") return UrlHost::Launch;
  // With the flag off this host falls through and is reported like an unknown one.
  if (host == "shared_session" && kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions)) {
    return UrlHost::SharedSession;
  }
  if (host == "drive") return UrlHost::Drive;
  if (host == "settings") return UrlHost::Settings;
  if (host == "home") return UrlHost::Home;
  return std::unexpected("Received url with unexpected host: " + std::string(host));
}

// Exact comparison: "/new_tab/" and "/New_Tab" are both rejected.
std::expected<UrlAction, std::string> parse_action(std::string_view path) {
  if (path == "/new_tab") return UrlAction::NewTab;
  if (path == "/new_window") return UrlAction::NewWindow;
  if (path == "/docker/open_subshell") return UrlAction::DockerOpenSubshell;
  return std::unexpected("Received \"action\" intent with unexpected action: " + std::string(path));
}

// "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y). Order and duplicates are kept.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    auto end = query.find('&');
    std::string_view item = query.substr(0, end);
    // The query moves on before the empty-item check; otherwise "&&" would loop forever.
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (item.empty()) continue;
    // Split at the first "=" while still encoded, so "%3D" inside a key does not separate it from
    // its value.
    auto equals = item.find('=');
    std::string key = form_decode(item.substr(0, equals));
    std::string value = equals == std::string_view::npos ? std::string{} : form_decode(item.substr(equals + 1));
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

std::map<std::string, std::string, std::less<>> query_map(std::string_view query) {
  std::map<std::string, std::string, std::less<>> map;
  // A repeated key keeps its last value: "id=1&id=2" gives 2.
  for (auto& [key, value] : query_pairs(query)) map.insert_or_assign(std::move(key), std::move(value));
  return map;
}

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned bytes, so that `c >> 4` stays within 0 to 15. A space, 0x20, gives "%20", and
  // the two UTF-8 bytes C3 A9 give "%C3%A9". "/" is left alone to keep paths readable.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xf];
    }
  }
  return out;
}

// Makes one shell word of the path. A single quote cannot stand inside single quotes, so each one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// path gives '', still one word.
std::string quoted_file_command(std::string_view path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::expected<DockerSubshell, std::string> docker_subshell(std::string_view query) {
  auto params = query_map(query);
  auto container = params.find("container_id");
  auto is_hex = [](unsigned char c) { return std::isxdigit(c) != 0; };
  // Accepts 1 to 64 hex digits, that is a full container ID or a prefix of it, but not a
  // container's name. The test for empty is needed because `all_of` is true for an empty string.
  if (container == params.end() || container->second.empty() || container->second.size() > 64 ||
      !std::ranges::all_of(container->second, is_hex)) {
    return std::unexpected(std::string("no valid container ID parameter found"));
  }
  auto shell = params.find("shell");
  auto shell_char = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '/'; };
  std::optional<terminal::ShellType> type;
  // Takes a bare name such as "bash" or a path such as "/bin/zsh". A bad character and a program
  // without a known shell type both leave `type` empty, and past that check `shell` is known to
  // point at an entry.
  if (shell != params.end() && !shell->second.empty() && std::ranges::all_of(shell->second, shell_char)) {
    type = terminal::shell_type_from_program_name(shell->second);
  }
  if (!type) return std::unexpected(std::string("no valid shell parameter found"));
  auto user = params.find("user");
  static const std::regex name_pattern("^[a-z][-a-z0-9_]*\\$?$");
  // The user is optional, but once present it must match: "www-data" passes, while "1000" and an
  // empty value are errors, since the first character must be a lower-case letter.
  if (user != params.end() && !std::regex_match(user->second, name_pattern)) {
    return std::unexpected(std::string("Invalid user parameter found."));
  }
  // Each value is one single-quoted word: inside single quotes every byte is literal, so the
  // values reach docker unchanged (a backslash added there would reach it too).
  std::string command = "docker exec -it";
  // With user root, container ab12 and shell bash the result is: docker exec -it --user 'root'
  // 'ab12' 'bash'. The double space does not matter to the shell that splits the words.
  if (user != params.end()) command += " --user " + quoted_file_command(user->second) + " ";
  command += " " + quoted_file_command(container->second) + " " + quoted_file_command(shell->second);
  return DockerSubshell{std::move(command), *type};
}

void handle_incoming_url(Url url, AppContext& app) {
  logger()->info("received url {}", without_query(url));
  Target target = target_window(app);
  // Comes before the scheme check, which accepts only the application's own scheme.
  if (url.scheme == "file") return handle_file_url(url, target, app);

  // Yields the host to act on, or the text for the single warning below, so nothing has been
  // dispatched when a check fails.
  auto intent = [&]() -> std::expected<UrlHost, InvalidUri> {
    auto scheme = scheme_for(kivo_core::channel::ChannelState::channel());
    // Each channel answers to its own scheme: a Beta build accepts "kivobeta" and refuses "kivo".
    if (url.scheme != scheme) return std::unexpected(InvalidUri{"Received url with unexpected scheme: " + url.scheme + " "});
    if (url.host.empty()) return std::unexpected(InvalidUri{"Received url with no host str"});
    auto host = parse_host(url.host);
    if (!host) return std::unexpected(InvalidUri{host.error()});
    // These two hosts act on one exact path; for the others the path is judged in their own
    // branch.
    if ((*host == UrlHost::Auth || *host == UrlHost::Home) && url.path != "/desktop_redirect") {
      return std::unexpected(InvalidUri{"Received url with unexpected path: " + url.path + " "});
    }
    return *host;
  }();
  if (!intent) {
    logger()->warn("Custom URI is invalid: {}", intent.error().text);
    return;
  }
  switch (*intent) {
    case UrlHost::Auth:
      // Goes to every window that has a root view, not just to the target. The action gets the
      // whole URL with its query, which the log lines leave out.
      for (auto window : app.window_ids()) {
        if (auto root = app.root_view_id(window)) {
          logger()->info("Dispatched auth url to window {}", window.value);
          app.dispatch_action_on_path(window, {*root}, actions::handle_incoming_auth_url, AnyBox::make(url));
        }
      }
      return;
    case UrlHost::Home:
      app.dispatch_global_action(actions::open_new, AnyBox{});
      return;
    case UrlHost::Team:
      // "/settings" as the first segment opens the settings page; any other path, even an empty
      // one, is treated as a team link.
      dispatch_to_window(app, target,
                         first_segment(url.path) == "settings" ? actions::open_team_settings_page
                                                               : actions::handle_team_intent_link_action);
      return;
    case UrlHost::Action:
      return handle_action(url, target, app);
    case UrlHost::Launch:
      return handle_launch(url, app);
    case UrlHost::SharedSession: {
      // Each hyphen is optional, so 32 hex digits in a row pass as well as the usual 8-4-4-4-12
      // form. `regex_match` covers the whole segment, so extra characters fail.
      static const std::regex uuid_pattern("^[0-9a-fA-F]{8}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{4}-?[0-9a-fA-F]{12}$");
      std::string id(first_segment(url.path));
      if (!std::regex_match(id, uuid_pattern)) {
        logger()->warn("Failed to join shared session with uri={}", without_query(url));
        return;
      }
      app.dispatch_global_action(actions::join_shared_session, AnyBox::make(id));
      return;
    }
    case UrlHost::Drive: {
      auto params = query_map(url.query);
      std::string type(first_segment(url.path));
      bool known = type == "notebook" || type == "workflow" || type == "prompt" || type == "env-vars" || type == "folder";
      // Only the presence of "id" is checked here; its value travels with the other parameters to
      // the action.
      if (!known || !params.contains("id")) {
        logger()->warn("Failed to open drive object with uri={}", without_query(url));
        return;
      }
      if (root_of(app, target)) {
        dispatch_to_root(app, target, actions::open_drive_object_existing_window, AnyBox::make(params));
      } else {
        app.dispatch_global_action(actions::open_drive_object_new_window, AnyBox::make(params));
      }
      return;
    }
    case UrlHost::Settings: {
      auto params = query_map(url.query);
      if (first_segment(url.path) != "teams") {
        logger()->warn("Failed to open settings pane with uri={}", without_query(url));
        return;
      }
      // Stays empty without an "invite" parameter, and the action is still dispatched, so the
      // receiver can tell a missing invite from an empty one.
      std::optional<std::string> invite;
      if (auto found = params.find("invite"); found != params.end()) invite = found->second;
      if (root_of(app, target)) {
        dispatch_to_root(app, target, actions::open_team_settings_invite_existing, AnyBox::make(invite));
      } else {
        app.dispatch_global_action(actions::open_team_settings_invite_new, AnyBox::make(invite));
      }
      return;
    }
  }
}

}  // namespace kivo::uri
