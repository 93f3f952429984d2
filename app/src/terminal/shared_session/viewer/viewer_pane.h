// The model of a pane that views somebody else's shared session: the pane's terminal model joined
// through a `ViewerNetwork`, whose reports the viewer's terminal manager acts on, and the pane's
// own actions, which leave only when the viewer's role allows them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "terminal/shared_session/viewer/terminal_manager.h"
#include "terminal/shared_session/viewer/viewer_network.h"

namespace kivo::terminal::shared_session::viewer {

class ViewerPane {
 public:
  using Context = kivoui::core::ModelContext<ViewerPane>;

  // Adds the model and starts joining; `view` is the pane's view of the session.
  static kivoui::core::ModelHandle<ViewerPane> create(kivoui::core::AppContext& app, ViewerNetworkDeps deps,
                                                     std::shared_ptr<ViewerTerminalView> view);

  const kivoui::core::ModelHandle<ViewerNetwork>& network() const { return network_; }
  const ViewerTerminalManager& manager() const { return manager_; }
  const std::shared_ptr<model::TerminalModel>& model() const { return model_; }

  // The user's Enter in the shared input: a command for the sharer's shell, from an editor only.
  void execute_command(const std::string& buffer_id, const std::string& command, Context& cx);
  // Keys typed into the sharer's running program, from an editor only.
  void write_to_pty(std::string_view bytes, Context& cx);
  // The pane's other events (edits, role requests, selections, reconnect).
  void handle_view_event(const TerminalViewEvent& event, std::string_view active_block_id, Context& cx);
  // The user left the session: nothing more is sent or retried.
  void leave(Context& cx);

 private:
  ViewerPane(std::shared_ptr<model::TerminalModel> model, std::shared_ptr<ViewerTerminalView> view,
             kivoui::core::ModelHandle<ViewerNetwork> network)
      : model_(model), view_(view), network_(std::move(network)), manager_(std::move(model), view) {}

  std::shared_ptr<model::TerminalModel> model_;
  std::shared_ptr<ViewerTerminalView> view_;
  kivoui::core::ModelHandle<ViewerNetwork> network_;
  ViewerTerminalManager manager_;
};

}  // namespace kivo::terminal::shared_session::viewer
