/*
 * Builds a pane that follows another user's session and wires it in both directions. Session
 * callbacks arrive through PaneView, which turns them into updates of the terminal view, its
 * presence model and the Manager's records. In the other direction, a command entered in the
 * terminal manager and a selection in the view are forwarded to the ViewerPane. The order of setup
 * matters: the manager must exist first, because the network dependencies and the view adapter are
 * both taken from it.
 */
#include "terminal/shared_session/viewer/joined_pane.h"

#include <memory>
#include <utility>

#include "core/app_context_impl.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/manager.h"
#include "terminal/shared_session/presence.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

using kivoui::core::AppContext;

// What the viewer's terminal manager reaches of the pane's terminal view.
class PaneView final : public ViewerTerminalView {
 public:
  // The presence handle is looked up once, here. If the view has no presence model at this point,
  // presence_ stays empty and later presence updates do nothing.
  PaneView(AppContext& app, kivoui::core::ViewHandle<view::TerminalView> view, std::string session_id,
           std::weak_ptr<model::TerminalModel> model)
      : app_(app), view_(std::move(view)), session_id_(std::move(session_id)), model_(std::move(model)) {
    if (const auto& presence = app_.read_view(view_).presence()) presence_ = *presence;
  }

  void show_toast(std::string text) override {
    app_.update_view(view_, [&](view::TerminalView& v, kivoui::core::ViewContext& cx) { v.show_toast(std::move(text), cx); });
  }
  // Sets viewer_id_ first, because has_session_state and the role response both depend on it. The
  // Manager is told of the join after the presence model has the participants, and the redraw
  // comes last so it shows the finished state.
  void join_as_viewer(const std::string& viewer_id, kivo_core::interned_text::Key uid, std::shared_ptr<const std::string>,
                      const protocol::ParticipantList& participants) override {
    viewer_id_ = viewer_id;
    update_presence_model([&](SessionPresence& p, auto& cx) { p.join(viewer_id, uid, participants, cx); });
    Manager::note_joined(app_, view_, session_id_, model_);
    redraw();
  }
  // True from the first join onward; end_session does not clear the id.
  bool has_session_state() const override { return viewer_id_.has_value(); }
  void update_participants(const protocol::ParticipantList& participants) override {
    update_presence_model([&](SessionPresence& p, auto& cx) { p.update_participants(participants, cx); });
  }
  void update_presence(const protocol::ParticipantPresenceUpdate& update) override {
    update_presence_model([&](SessionPresence& p, auto& cx) { p.update_presence(update, cx); });
  }
  // The flag is not used: either value only asks the view to repaint.
  void set_reconnecting_banner(bool) override { redraw(); }
  void on_role_changed(const std::string& participant_id, protocol::ParticipantRoleChangedReason, protocol::Role role) override {
    update_presence_model([&](SessionPresence& p, auto& cx) { p.set_participant_role(participant_id, role, cx); });
    redraw();
  }
  void on_role_request_in_flight(const std::string&) override {}
  // An empty value means no role was granted, so the presence model stays as it is and only the
  // repaint happens. A grant names no participant, so it is applied to this viewer's own id.
  void on_role_request_response(std::optional<protocol::Role> granted) override {
    if (granted && viewer_id_) {
      update_presence_model([&](SessionPresence& p, auto& cx) { p.set_participant_role(*viewer_id_, *granted, cx); });
    }
    redraw();
  }
  void apply_remote_input(const std::string&, const std::vector<editor::buffer::Operation>&) override {}
  void restore_pending_command() override {
    app_.update_view(view_, [](view::TerminalView& v, kivoui::core::ViewContext& cx) { v.restore_pending_command(cx); });
  }
  void end_session() override {
    Manager::note_left(app_, view_.id());
    update_presence_model([](SessionPresence& p, auto& cx) { p.end(cx); });
    redraw();
  }
  void apply_active_prompt(const protocol::ActivePrompt&) override {}

 private:
  template <class F>
  void update_presence_model(F&& update) {
    // Every presence change passes through here, which makes a missing presence model a no-op for
    // all of them.
    if (presence_) app_.update_model(*presence_, std::forward<F>(update));
  }
  void redraw() {
    app_.update_view(view_, [](view::TerminalView&, kivoui::core::ViewContext& cx) { cx.notify(); });
  }

  AppContext& app_;
  kivoui::core::ViewHandle<view::TerminalView> view_;
  std::string session_id_;
  std::weak_ptr<model::TerminalModel> model_;
  std::optional<std::string> viewer_id_;
  std::optional<kivoui::core::ModelHandle<SessionPresence>> presence_;
};

}  // namespace

JoinedPane join_shared_session(AppContext& app, kivoui::WindowId window, std::string session_id, JoinServer server,
                               local_tty::TerminalManagerOptions options) {
  // This and honor_ps1 override whatever the caller passed, and must be set before the options are
  // moved into create.
  options.views_shared_session = true;
  // The sharer's prompt reaches the replica as the shell drew it, so the replica's blocks keep it
  // (a chip prompt's snapshot has no place to show here yet).
  options.honor_ps1 = true;
  auto manager = local_tty::TerminalManager::create(app, window, std::move(options));
  const auto& made = app.read_model(manager);
  ViewerNetworkDeps deps;
  // Copied here because the original string is moved into PaneView further down.
  deps.session_id = session_id;
  deps.model = made.shared_model();
  {
    // The scope releases the lock as soon as the size is read, so it is not held while the rest of
    // the pane is set up.
    std::lock_guard guard(made.model().lock());
    deps.size = made.model().grid_size();
  }
  // The model keeps the session, and with it the block list, alive.
  deps.latest_block_id = [model = deps.model, list = &made.block_list()]() -> std::optional<std::string> {
    // The block list may change under other holders of the model's lock, so both the emptiness
    // test and the id are read under it. The id is that of the last block, and an empty list gives
    // no id.
    std::lock_guard guard(model->lock());
    if (list->blocks().empty()) return std::nullopt;
    return list->blocks().back().id();
  };
  deps.server_url = std::move(server.server_url);
  deps.access_token = std::move(server.access_token);
  deps.anonymous_id = std::move(server.anonymous_id);
  deps.collaborative_input = server.collaborative_input;
  deps.timings = server.timings;
  // Copied before deps is moved into the pane, because the command handler below needs the same
  // lookup.
  auto latest_block = deps.latest_block_id;
  auto view = std::make_shared<PaneView>(app, made.view(), std::move(session_id), made.shared_model());
  auto pane = ViewerPane::create(app, std::move(deps), std::move(view));
  // The user's Enter asks the sharer to run the command; the viewer's role decides whether it goes.
  app.update_model(manager, [&](local_tty::TerminalManager& m, local_tty::TerminalManager::Context&) {
    // The viewer model holds nothing of the manager, so this handle makes no cycle.
    m.set_shared_command([&app, viewer = pane, latest_block](std::string_view command) {
      // Looked up at each command, not once at setup, so the request names the block that is last
      // at that moment. The lookup has released the model's lock before the pane is updated. With
      // no blocks the id is empty.
      const std::string buffer = latest_block().value_or("");
      // The string_view is copied into a string of its own here, so the pane does not depend on
      // the caller's buffer.
      app.update_model(viewer, [&](ViewerPane& p, ViewerPane::Context& cx) {
        p.execute_command(buffer, std::string(command), cx);
      });
    });
  });
  // The viewer's selection reaches the others whenever the view changes with a new one.
  app.update_model(pane, [&](ViewerPane&, ViewerPane::Context& cx) {
    cx.observe(made.view().id(), [manager](ViewerPane& viewer, kivoui::EntityId, ViewerPane::Context& vcx) {
      // No selection to share gives an empty value, and then nothing is forwarded to the pane.
      auto selection = vcx.app.read_model(manager).shared_selection(vcx.app);
      if (selection) viewer.handle_view_event(view_event::SelectionChanged{std::move(*selection)}, "", vcx);
    });
  });
  return {std::move(manager), std::move(pane)};
}

}  // namespace kivo::terminal::shared_session::viewer
