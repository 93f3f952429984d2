/*
 * Keeps two lists, the views being shared and the views that joined, and announces changes to them
 * as events. Writers come through the static `note_*` functions, which run the matching member
 * inside a model update, where it has the context it needs to emit. Entries leave a list only
 * through their own `note_*` call, so a list may still name a view that has gone; the readers that
 * take the app therefore look the view up before they answer. The free functions at the end derive
 * a title and a link for display.
 */
#include "terminal/shared_session/manager.h"

#include <algorithm>
#include <mutex>

#include "app_services/uri/uri.h"
#include "channel/state.h"
#include "core/app_context_impl.h"
#include "log.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::shared_session {
namespace {

using kivoui::core::AppContext;

auto logger() { return kivo::log::get("kivo::terminal::shared_session::manager"); }

bool exists(const AppContext& app, const Manager::Entry& entry) {
  return app.view_handle<view::TerminalView>(entry.window, entry.view).has_value();
}

// The pointer leads into the vector, so it is good only until the next `put` or `take` on the same
// list.
const Manager::Entry* find(const std::vector<Manager::Entry>& entries, kivoui::EntityId view) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.view == view; });
  return it == entries.end() ? nullptr : &*it;
}

// Replaces the view's entry, or adds it at the end.
bool put(std::vector<Manager::Entry>& entries, Manager::Entry entry) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.view == entry.view; });
  // A replaced entry keeps its place: with views A and B listed, a second start for A leaves the
  // order A, B.
  if (it != entries.end()) {
    *it = std::move(entry);
    return false;
  }
  entries.push_back(std::move(entry));
  return true;
}

// Removes the view's entry and hands back what the closing event still needs: the session id as
// the result and the window through `window`, which is left untouched when there is no entry.
std::optional<std::string> take(std::vector<Manager::Entry>& entries, kivoui::EntityId view, kivoui::WindowId& window) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.view == view; });
  if (it == entries.end()) return std::nullopt;
  std::string id = std::move(it->session_id);
  window = it->window;
  entries.erase(it);
  return id;
}

// Makes sure the singleton exists before fetching it, so a writer may be the first user of the
// registry. `f` receives the registry and the context it emits through.
template <class F>
void update(AppContext& app, F&& f) {
  Manager::register_singleton(app);
  app.update_model(app.get_singleton_model<Manager>(), std::forward<F>(f));
}

}  // namespace

void Manager::register_singleton(AppContext& app) {
  if (app.has_singleton_model<Manager>()) return;
  app.add_singleton_model<Manager>([](Context&) { return Manager{}; });
}

void Manager::note_share_started(AppContext& app, const kivoui::core::ViewHandle<view::TerminalView>& view,
                                 std::string session_id, std::weak_ptr<model::TerminalModel> model) {
  Entry entry{view.window_id(), view.id(), std::move(session_id), std::move(model)};
  update(app, [&](Manager& m, Context& cx) { m.add_shared(std::move(entry), cx); });
}

void Manager::note_share_ended(AppContext& app, kivoui::EntityId view) {
  // `update` would create the registry just to find nothing in it; without one there is no share
  // to end.
  if (!app.has_singleton_model<Manager>()) return;
  update(app, [&](Manager& m, Context& cx) { m.remove_shared(view, cx); });
}

void Manager::note_joined(AppContext& app, const kivoui::core::ViewHandle<view::TerminalView>& view,
                          std::string session_id, std::weak_ptr<model::TerminalModel> model) {
  Entry entry{view.window_id(), view.id(), std::move(session_id), std::move(model)};
  update(app, [&](Manager& m, Context& cx) { m.add_joined(std::move(entry), cx); });
}

void Manager::note_left(AppContext& app, kivoui::EntityId view) {
  if (!app.has_singleton_model<Manager>()) return;
  update(app, [&](Manager& m, Context& cx) { m.remove_joined(view, cx); });
}

void Manager::add_shared(Entry entry, Context& cx) {
  // Filled before `put`, which moves the session id out of `entry`. The event goes out after the
  // list has changed, and also when an older entry was replaced.
  Event event{Event::Kind::StartedSharing, entry.window, entry.view, entry.session_id};
  put(shared_, std::move(entry));
  cx.emit(std::move(event));
}

void Manager::remove_shared(kivoui::EntityId view, Context& cx) {
  kivoui::WindowId window{};
  auto id = take(shared_, view, window);
  // No entry means no event, so ending the same share twice announces it once.
  if (id) cx.emit(Event{Event::Kind::StoppedSharing, window, view, std::move(*id)});
}

// Works like `add_shared` on the other list. Neither list checks the other, so one view can stand
// in both.
void Manager::add_joined(Entry entry, Context& cx) {
  Event event{Event::Kind::Joined, entry.window, entry.view, entry.session_id};
  put(joined_, std::move(entry));
  cx.emit(std::move(event));
}

void Manager::remove_joined(kivoui::EntityId view, Context& cx) {
  kivoui::WindowId window{};
  auto id = take(joined_, view, window);
  if (id) cx.emit(Event{Event::Kind::Left, window, view, std::move(*id)});
}

std::vector<Manager::Entry> Manager::shared_sessions(const AppContext& app) const {
  std::vector<Entry> out;
  for (const auto& entry : shared_)
    if (exists(app, entry)) out.push_back(entry);
  return out;
}

std::vector<Manager::Entry> Manager::joined_sessions(const AppContext& app) const {
  std::vector<Entry> out;
  for (const auto& entry : joined_)
    if (exists(app, entry)) out.push_back(entry);
  return out;
}

bool Manager::is_shared(const AppContext& app, kivoui::EntityId view) const {
  const Entry* entry = find(shared_, view);
  return entry && exists(app, *entry);
}

std::optional<std::string> Manager::session_ids(const AppContext& app, kivoui::EntityId view) const {
  const Entry* entry = find(shared_, view);
  if (!entry || !exists(app, *entry)) return std::nullopt;
  return entry->session_id;
}

// The shared list is asked first: a view that stands in both lists answers with the id it shares
// under.
std::optional<std::string> Manager::own_session_id(kivoui::EntityId view) const {
  const Entry* entry = find(shared_, view);
  if (!entry) entry = find(joined_, view);
  if (!entry) return std::nullopt;
  return entry->session_id;
}

std::optional<kivoui::core::ViewHandle<view::TerminalView>> Manager::shared_terminal_view(const AppContext& app,
                                                                                         kivoui::EntityId view) const {
  const Entry* entry = find(shared_, view);
  if (!entry) return std::nullopt;
  // Empty here means the view has gone; the return above means it was never registered or has been
  // removed. The caller sees no difference.
  return app.view_handle<view::TerminalView>(entry->window, entry->view);
}

std::optional<kivoui::core::ViewHandle<view::TerminalView>> Manager::joined_terminal_view(const AppContext& app,
                                                                                         kivoui::EntityId view) const {
  const Entry* entry = find(joined_, view);
  if (!entry) return std::nullopt;
  auto handle = app.view_handle<view::TerminalView>(entry->window, entry->view);
  // An entry whose view has gone is worth a log line, while a view that never joined is an
  // ordinary answer and returns silently above.
  if (!handle) logger()->warn("Failed to upgrade a terminal view in the joined session manager");
  return handle;
}

std::string session_title(const Manager::Entry& entry) {
  // Keeps the terminal's model alive while its lock is held. It is declared before the guard, so
  // the guard unlocks first and the model can be released only after that.
  const auto model = entry.model.lock();
  if (!model) return "Terminal";
  std::lock_guard guard(model->lock());
  return model->title().value_or("Terminal");
}

std::string session_link(std::string_view session_id) {
  using kivo_core::channel::Channel;
  using kivo_core::channel::ChannelState;
  const Channel channel = ChannelState::channel();
  std::string link;
  if (channel == Channel::Local) {
    link = std::string(kivo::uri::scheme_for(channel)) + "://shared_session/";
  } else {
    link = ChannelState::server_root_url() + "/session/";
  }
  link += session_id;
  link += "?pwd=";
  link += model::blocks::new_block_id();
  return link;
}

}  // namespace kivo::terminal::shared_session
