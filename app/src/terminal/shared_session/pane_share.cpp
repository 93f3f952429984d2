/*
 * Connects the share dialog to the pane it was opened for. Opening it measures the session against
 * a size limit, fills the dialog's options and subscribes to the dialog's own events. A Share
 * event leads to share_terminal_pane, which turns the server settings into network dependencies
 * and hands them to the pane's manager. The settings and the close callback live in shared
 * pointers held by the subscription, since the events arrive after the opening call has returned.
 */
#include "terminal/shared_session/pane_share.h"

#include <utility>

#include "appearance/terminal_font.h"
#include "core/app_context_impl.h"
#include "settings/theme.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/server_urls.h"
#include "terminal/shared_session/sharer/block_list_share.h"
#include "themes/built_in_themes.h"

namespace kivo::terminal::shared_session {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelHandle;
using local_tty::TerminalManager;

// Builds the view of the session that both refresh functions measure. The lambda keeps a raw
// pointer to the manager's model, so the result must not outlive the manager; both callers keep it
// local.
sharer::BlockListShare share_of(const TerminalManager& manager) {
  model::TerminalModel* terminal = &manager.model();
  return sharer::BlockListShare(terminal->lock(), manager.block_list(),
                                [terminal] { return terminal->is_alt_screen_active(); });
}

}  // namespace

// Without registered theme settings the builder keeps its own default theme; the font is set
// either way.
kivo_core::ui::builder::UiBuilder dialog_appearance(AppContext& app) {
  kivo_core::ui::builder::UiBuilder appearance;
  if (app.has_singleton_model<kivo::settings::theme::ThemeSettings>()) {
    appearance.theme =
        themes::current_theme(app.read_model(app.get_singleton_model<kivo::settings::theme::ThemeSettings>())).theme;
  }
  appearance.ui_font_family = appearance::terminal_font_family(app);
  return appearance;
}

// Only an unset limit falls back to the default. A team limit of 0 is a set value and comes back
// as 0.
std::uint64_t sharing_size_limit(const SharingServer& server) {
  return server.team_scrollback_limit.value_or(sharer::default_scrollback_limit);
}

// Fills in nothing but the size limit. The URL and auth state stay unset here, and
// share_terminal_pane supplies their fallbacks.
SharingServer app_sharing_server() {
  SharingServer server;
  if (const auto limit = integration_size_limit()) server.team_scrollback_limit = *limit;
  return server;
}

void refresh_share_options(ShareSessionModalBody& body, const TerminalManager& manager,
                           std::optional<std::size_t> selected_block, std::uint64_t limit) {
  auto share = share_of(manager);
  body.refresh_options(selected_block, share, limit);
}

void refresh_share_options(ShareSessionModalBody& body, const TerminalManager& manager,
                           std::optional<std::size_t> selected_block, std::uint64_t limit,
                           kivoui::core::ViewContext& cx) {
  auto share = share_of(manager);
  body.refresh_options(selected_block, share, limit, cx);
}

void share_terminal_pane(AppContext& app, const ModelHandle<TerminalManager>& pane, const ShareScope& scope,
                         const SharingServer& server) {
  sharer::SharerNetworkDeps deps;
  deps.team_scrollback_limit = server.team_scrollback_limit;
  // The auth state and server URL get a fallback when unset; the other settings are copied as they
  // are, unset ones included.
  deps.auth_state = server.auth_state ? server.auth_state : std::make_shared<server::AuthStateProvider>("");
  deps.server_url = server.server_url ? server.server_url
                                      : [](const std::string& path) { return session_sharing_url(path); };
  deps.access_token = server.access_token;
  deps.collaborative_input = server.collaborative_input;
  deps.timings = server.timings;
  {
    // The grid size is read under the model's lock, and the block ends so that the lock is
    // released before update_model runs start_sharing.
    const auto& manager = app.read_model(pane);
    std::lock_guard guard(manager.model().lock());
    const auto& size = manager.model().grid_size();
    deps.window_size = {size.lines, size.columns};
  }
  const auto start = scrollback_start_of(scope);
  app.update_model(pane, [&](TerminalManager& manager, TerminalManager::Context& cx) {
    manager.start_sharing(start, {}, std::move(deps), cx);
  });
}

kivoui::core::ViewHandle<ShareSessionModalBody> open_share_dialog(AppContext& app, kivoui::WindowId window,
                                                                  const ModelHandle<TerminalManager>& pane,
                                                                  std::optional<std::size_t> selected_block,
                                                                  SharingServer server,
                                                                  std::function<void(AppContext&)> on_close) {
  // Must come before the next line, which moves the server settings away. The same limit that
  // bounds the dialog's options therefore comes from the settings the share will use.
  const std::uint64_t limit = sharing_size_limit(server);
  auto shared_server = std::make_shared<SharingServer>(std::move(server));
  auto close = std::make_shared<std::function<void(AppContext&)>>(std::move(on_close));
  return app.add_view<ShareSessionModalBody>(window, [&](kivoui::core::ViewContext& cx) {
    ShareSessionModalBody made(dialog_appearance(cx.app));
    // Passes the body's own context, which selects the overload that measures on a worker.
    refresh_share_options(made, cx.app.read_model(pane), selected_block, limit, cx);
    // The dialog acts on its own answer: it lives exactly as long as the body.
    cx.subscribe_to<ShareSessionModalBody, ShareSessionModalBodyEvent>(
        cx.view_id(), [pane, shared_server, close](ShareSessionModalBody&, const ShareSessionModalBodyEvent& event,
                                                   kivoui::core::ViewContext& bcx) {
          if (const auto* share = std::get_if<share_dialog_event::Share>(&event)) {
            share_terminal_pane(bcx.app, pane, share->scope, *shared_server);
          }
          // Runs for every event, and after the share has been started when the event is Share. An
          // empty callback is skipped, because calling an empty std::function throws.
          if (*close) (*close)(bcx.app);
        });
    return made;
  });
}

}  // namespace kivo::terminal::shared_session
