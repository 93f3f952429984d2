// Sharing a terminal pane: the share dialog opened for the pane's session, and the chosen start
// point turned into a live share on the session-sharing server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app_context.h"
#include "server/providers.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/shared_session/share_dialog.h"

namespace kivo::terminal::shared_session {

// Where and as whom a share goes.
struct SharingServer {
  // The server's websocket URL for a path; the channel's server when unset.
  std::function<std::optional<std::string>(const std::string& path)> server_url = {};
  // The signed-in user's token, fetched off the UI thread; none when logged out.
  std::function<std::optional<std::string>()> access_token = {};
  std::shared_ptr<const server::AuthStateProvider> auth_state = {};
  // The team's limit on a session's size; the default limit when none.
  std::optional<std::uint64_t> team_scrollback_limit = {};
  std::optional<bool> collaborative_input = {};
  sharer::SharerTimings timings = {};
};

// The largest history a share may send.
std::uint64_t sharing_size_limit(const SharingServer& server);

// The application's own server: the channel's, and in the test driver's mode the address and
// size limit its environment names (KIVO_SESSION_SHARING_SERVER_URL, KIVO_SESSION_SHARING_MAX_BYTES).
SharingServer app_sharing_server();

// The dialog's theme and font, from the app's settings.
kivo_core::ui::builder::UiBuilder dialog_appearance(kivoui::core::AppContext& app);

// Fills the dialog's options from the pane's session; measured here, or with `cx` (the body's
// own) on a worker.
void refresh_share_options(ShareSessionModalBody& body, const local_tty::TerminalManager& manager,
                           std::optional<std::size_t> selected_block, std::uint64_t limit);
void refresh_share_options(ShareSessionModalBody& body, const local_tty::TerminalManager& manager,
                           std::optional<std::size_t> selected_block, std::uint64_t limit,
                           kivoui::core::ViewContext& cx);

// Starts sharing the pane's session from `scope`; nothing while it is shared or viewed already.
void share_terminal_pane(kivoui::core::AppContext& app, const kivoui::core::ModelHandle<local_tty::TerminalManager>& pane,
                         const ShareScope& scope, const SharingServer& server);

// Opens the share dialog's body for a pane in `window`: its options from the session, and
// "Start sharing" shares the pane from the chosen start. `on_close` runs after either button.
kivoui::core::ViewHandle<ShareSessionModalBody> open_share_dialog(
    kivoui::core::AppContext& app, kivoui::WindowId window,
    const kivoui::core::ModelHandle<local_tty::TerminalManager>& pane, std::optional<std::size_t> selected_block,
    SharingServer server, std::function<void(kivoui::core::AppContext&)> on_close = {});

}  // namespace kivo::terminal::shared_session
