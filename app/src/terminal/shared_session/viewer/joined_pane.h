// Joining somebody else's shared session into a pane: a terminal manager that runs no shell and
// its terminal view, rebuilt from the sharer's events by a `ViewerPane`; the manager's notices
// show as the view's toasts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_context.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/shared_session/viewer/viewer_pane.h"

namespace kivo::terminal::shared_session::viewer {

struct JoinServer {
  // The server's websocket URL for a path; the channel's server when unset.
  std::function<std::optional<std::string>(const std::string& path)> server_url = {};
  // Fetched off the UI thread; none when logged out. Never logged.
  std::function<std::optional<std::string>()> access_token = {};
  std::string anonymous_id = {};
  std::optional<bool> collaborative_input = {};
  ViewerTimings timings = {};
};

struct JoinedPane {
  kivoui::core::ModelHandle<local_tty::TerminalManager> manager;
  kivoui::core::ModelHandle<ViewerPane> viewer;
};

// Opens the pane's manager and view in `window` (`options` give its size and look) and starts
// joining `session_id`.
JoinedPane join_shared_session(kivoui::core::AppContext& app, kivoui::WindowId window, std::string session_id,
                               JoinServer server, local_tty::TerminalManagerOptions options = {});

}  // namespace kivo::terminal::shared_session::viewer
