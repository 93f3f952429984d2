/*
 * Joins a network model and a terminal manager into one pane model. Events from the network are
 * passed to the manager, while local input asks the manager first and goes on to the network only
 * when the manager lets it through. Work on the network runs inside update_model, which hands the
 * callback the network's own context.
 */
#include "terminal/shared_session/viewer/viewer_pane.h"

#include <utility>

#include "core/app_context_impl.h"

namespace kivo::terminal::shared_session::viewer {

using kivoui::core::AppContext;
using kivoui::core::ModelHandle;

ModelHandle<ViewerPane> ViewerPane::create(AppContext& app, ViewerNetworkDeps deps,
                                           std::shared_ptr<ViewerTerminalView> view) {
  // Copied before deps is moved into the network, because the pane needs the same model
  // afterwards.
  auto model = deps.model;
  auto network = ViewerNetwork::create(app, std::move(deps));
  return app.add_model<ViewerPane>([&](Context& cx) {
    // The handler is registered before the pane exists, so it takes the pane as an argument
    // instead of capturing it.
    cx.subscribe<ViewerNetworkEvent>(network, [](ViewerPane& pane, const ViewerNetworkEvent& event, Context&) {
      pane.manager_.handle_event(event);
    });
    return ViewerPane(std::move(model), std::move(view), network);
  });
}

void ViewerPane::execute_command(const std::string& buffer_id, const std::string& command, Context& cx) {
  // The manager says whether the role allows it; the network numbers and sends it.
  if (!manager_.execute_command(buffer_id, command)) return;
  cx.app.update_model(network_, [&](ViewerNetwork& n, ViewerNetwork::Context&) {
    n.send_execute_command(buffer_id, command);
  });
}

void ViewerPane::write_to_pty(std::string_view bytes, Context& cx) {
  if (bytes.empty() || !manager_.may_edit()) return;
  cx.app.update_model(network_, [&](ViewerNetwork& n, ViewerNetwork::Context& nc) { n.write_bytes(bytes, nc); });
}

void ViewerPane::handle_view_event(const TerminalViewEvent& event, std::string_view active_block_id, Context& cx) {
  // The outcome is a variant: an upstream message is sent, RestartConnection reconnects, and any
  // other alternative does nothing here.
  const auto outcome = manager_.handle_terminal_view_event(event, active_block_id);
  if (const auto* message = std::get_if<protocol::ViewerUpstreamMessage>(&outcome)) {
    // A changed selection takes the network's throttle, the latest one winning.
    if (const auto* selection = std::get_if<protocol::viewer_upstream::UpdateSelection>(message)) {
      cx.app.update_model(network_, [&](ViewerNetwork& n, ViewerNetwork::Context& nc) {
        n.update_selection(selection->update.selection, nc);
      });
      // Returning here keeps the selection from also going out through send_upstream below.
      return;
    }
    cx.app.update_model(network_, [&](ViewerNetwork& n, ViewerNetwork::Context&) { n.send_upstream(*message); });
  } else if (std::holds_alternative<RestartConnection>(outcome)) {
    cx.app.update_model(network_, [](ViewerNetwork& n, ViewerNetwork::Context& nc) { n.reconnect(nc); });
  }
}

void ViewerPane::leave(Context& cx) {
  cx.app.update_model(network_, [](ViewerNetwork& n, ViewerNetwork::Context& nc) { n.close(nc); });
}

}  // namespace kivo::terminal::shared_session::viewer
