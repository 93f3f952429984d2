// The application's registry of live shared sessions: the terminal views whose sessions this
// user shares, with the session id each one got from the server, and the terminal views that
// view someone else's session.
//
// Contract: UI thread only. Entries name views by window and id and hold nothing of them alive;
// a view that has gone is skipped by every reader, so a pane that closed mid-share never shows
// as shared. The sharer's terminal manager registers a share once the server created it and
// removes it when the share ends; a joined pane registers once it joined and leaves when its
// session ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"

namespace kivo::terminal::model {
class TerminalModel;
}
namespace kivo::terminal::view {
class TerminalView;
}

namespace kivo::terminal::shared_session {

class Manager {
 public:
  struct Entry {
    kivoui::WindowId window = {};
    kivoui::EntityId view = {};
    std::string session_id = {};
    // For the session's current title; not kept alive by the registry.
    std::weak_ptr<model::TerminalModel> model = {};
  };
  struct Event {
    enum class Kind : std::uint8_t { StartedSharing, StoppedSharing, Joined, Left };
    Kind kind = Kind::StartedSharing;
    kivoui::WindowId window = {};
    kivoui::EntityId view = {};
    std::string session_id = {};
  };
  using Context = kivoui::core::ModelContext<Manager>;

  // Registers the singleton once; later calls do nothing.
  static void register_singleton(kivoui::core::AppContext& app);

  // The registry's writers, as the sharer and the viewer call them (the singleton made on first use).
  static void note_share_started(kivoui::core::AppContext& app, const kivoui::core::ViewHandle<view::TerminalView>& view,
                                 std::string session_id, std::weak_ptr<model::TerminalModel> model);
  static void note_share_ended(kivoui::core::AppContext& app, kivoui::EntityId view);
  static void note_joined(kivoui::core::AppContext& app, const kivoui::core::ViewHandle<view::TerminalView>& view,
                          std::string session_id, std::weak_ptr<model::TerminalModel> model);
  static void note_left(kivoui::core::AppContext& app, kivoui::EntityId view);

  void add_shared(Entry entry, Context& cx);
  void remove_shared(kivoui::EntityId view, Context& cx);
  void add_joined(Entry entry, Context& cx);
  void remove_joined(kivoui::EntityId view, Context& cx);

  // The views this user shares whose views still exist, in the order their shares started.
  std::vector<Entry> shared_sessions(const kivoui::core::AppContext& app) const;
  bool is_shared(const kivoui::core::AppContext& app, kivoui::EntityId view) const;
  // The session id of a shared terminal view; none when it is not shared (or has gone).
  std::optional<std::string> session_ids(const kivoui::core::AppContext& app, kivoui::EntityId view) const;
  // The id of the session a view shares or views, as the view itself asks while it runs (it
  // cannot be looked up in the app then, so it is not).
  std::optional<std::string> own_session_id(kivoui::EntityId view) const;
  std::optional<kivoui::core::ViewHandle<view::TerminalView>> shared_terminal_view(const kivoui::core::AppContext& app,
                                                                                  kivoui::EntityId view) const;
  // The view of a joined session; none (with a log line) when that view has gone.
  std::optional<kivoui::core::ViewHandle<view::TerminalView>> joined_terminal_view(const kivoui::core::AppContext& app,
                                                                                  kivoui::EntityId view) const;
  std::vector<Entry> joined_sessions(const kivoui::core::AppContext& app) const;

 private:
  std::vector<Entry> shared_;
  std::vector<Entry> joined_;
};

// The title a registered session shows: its terminal's title, "Terminal" when it has none.
std::string session_title(const Manager::Entry& entry);

// The link another user opens to join the session: the channel's server root followed by
// "/session/<id>", or the app's own "kivolocal://shared_session/<id>" for a local build; a fresh
// random "pwd" value ends it.
std::string session_link(std::string_view session_id);

}  // namespace kivo::terminal::shared_session
