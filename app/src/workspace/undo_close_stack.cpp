/*
 * Keeps closed tabs and windows on a stack, oldest first, each with a random id and a timer that
 * lets it go. Pushing reads the current settings and either stores the item or releases it at
 * once. Reopening takes items off the back until one can still return, then hands it to its
 * workspace or to the app. Items also leave early when the setting is switched off, when their
 * pane group ends by itself or when their window goes. Tabs that are let go need an explicit
 * shutdown of their pane group.
 */
#include "workspace/undo_close_stack.h"

#include <algorithm>
#include <random>

#include "log.h"
#include "pane_group/pane_group.h"
#include "undo_close/settings.h"

namespace kivo::workspace {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;

auto logger() { return kivo::log::get("kivo::workspace::view"); }

// One generator, seeded once, serves the whole process. The ids only have to tell entries apart;
// expire logs an error if it meets a repeat.
std::uint64_t fresh_id() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator();
}

struct Limits {
  bool enabled = true;
  std::chrono::nanoseconds grace = std::chrono::seconds(60);
};

// Read anew for each push. Without the settings group, undo close is on with 60 seconds of grace.
// A stored grace of two hours becomes one hour, and a negative one becomes zero.
Limits limits(const AppContext& app) {
  Limits out;
  if (!app.has_singleton_model<undo_close::UndoCloseSettings>()) return out;
  const auto& settings = app.read_model(app.get_singleton_model<undo_close::UndoCloseSettings>());
  out.enabled = settings.get<undo_close::UndoCloseEnabled>();
  // A hand-edited setting cannot keep closed tabs, and their shells, running for days.
  out.grace = std::clamp<std::chrono::nanoseconds>(settings.get<undo_close::UndoCloseGracePeriod>().as_nanoseconds(),
                                                   std::chrono::nanoseconds::zero(), std::chrono::hours(1));
  return out;
}

// The window a held record opens again as; none for a record without its root view.
std::optional<kivoui::WindowId> window_of(const kivoui::core::ClosedWindow& closed) {
  if (!closed.window || !closed.window->root_view) return std::nullopt;
  return closed.window->root_view->window_id();
}

// Lets a held item go for good. A window's views go with its record, and their sessions with them.
void release(UndoCloseStack::Item& item, AppContext& app) {
  if (auto* tab = std::get_if<ClosedTab>(&item)) end_closed_tab(tab->tab, app);
}

}  // namespace

void end_closed_tab(TabData& tab, AppContext& app) {
  app.update_view(tab.pane_group, [](pane_group::PaneGroup& group, kivoui::core::ViewContext& cx) { group.shut_down(cx); });
}

void UndoCloseStack::register_singleton(AppContext& app) {
  if (app.has_singleton_model<UndoCloseStack>()) return;
  app.add_singleton_model<UndoCloseStack>([&](ModelContext<UndoCloseStack>& mc) {
    if (app.has_singleton_model<undo_close::UndoCloseSettings>()) {
      // Switching undo close off lets every held tab and window go at once.
      mc.subscribe<undo_close::UndoCloseSettings::Event>(
          app.get_singleton_model<undo_close::UndoCloseSettings>(),
          [](UndoCloseStack& stack, const undo_close::UndoCloseSettings::Event& event, ModelContext<UndoCloseStack>& cx) {
            if (!event.is<undo_close::UndoCloseEnabled>()) return;
            // The new value is read back from the settings, so switching undo close on leaves the
            // stack as it is.
            if (!limits(cx.app).enabled) stack.clear(cx.app);
          });
    }
    return UndoCloseStack{};
  });
}

void UndoCloseStack::push(Item closed, ModelContext<UndoCloseStack>& cx) {
  logger()->info(std::holds_alternative<ClosedTab>(closed) ? "storing data for closed tab"
                                                           : "storing data for closed window");
  const Limits now = limits(cx.app);
  // The item gets no entry and no timer; a tab's pane group is shut down within this call.
  if (!now.enabled) return release(closed, cx.app);
  Entry entry{fresh_id(), std::move(closed)};
  // A change of the grace period later leaves this deadline as it is.
  const auto deadline = kivoui::monotonic_now() + std::chrono::duration_cast<kivoui::Duration>(now.grace);
  // The timer knows its entry by id, not by position, because entries around it may be taken or
  // discarded in the meantime.
  entry.expiry = cx.app.foreground().schedule_at(deadline, [weak = cx.app.weak_self(), id = entry.id] {
    auto cell = weak.lock();
    if (!cell) return;
    auto app = cell->borrow_mut();
    if (!app->has_singleton_model<UndoCloseStack>()) return;
    app->update_model(app->get_singleton_model<UndoCloseStack>(),
                      [id](UndoCloseStack& stack, ModelContext<UndoCloseStack>& mc) { stack.expire(id, mc.app); });
  });
  closed_.push_back(std::move(entry));
}

// The entries are moved out first, so the stack is already empty while pane groups shut down, and
// whatever looks at it meanwhile finds no item that is half gone.
void UndoCloseStack::clear(AppContext& app) {
  std::vector<Entry> dropped = std::move(closed_);
  closed_.clear();
  for (Entry& entry : dropped) release(entry.item, app);
}

void UndoCloseStack::expire(std::uint64_t id, AppContext& app) {
  // The stable form keeps the remaining entries in order, which take_last needs to find the newest
  // at the back. With ids 5, 7, 9 and 7 expired, the list becomes 5, 9, 7 and the tail holding 7
  // is cut off.
  const auto expired = std::ranges::stable_partition(closed_, [id](const Entry& e) { return e.id != id; });
  const auto removed = static_cast<std::size_t>(expired.size());
  std::vector<Entry> dropped(std::make_move_iterator(expired.begin()), std::make_move_iterator(expired.end()));
  closed_.erase(expired.begin(), expired.end());
  for (Entry& entry : dropped) release(entry.item, app);
  auto log = kivo::log::get("kivo::undo_close::stack");
  if (removed == 0) {
    log->error("Undo close expiry task did not find item in stack!");
  } else if (removed > 1) {
    log->error("Undo close expiry task found multiple matching items in stack!");
  } else {
    log->debug("Removed expired item from undo stack");
  }
}

// A workspace calls this when a group that is no longer among its tabs reports itself empty. No
// shutdown is asked for, since the group has already ended.
void UndoCloseStack::discard_pane_group(kivoui::EntityId pane_group) {
  std::erase_if(closed_, [pane_group](const Entry& e) {
    const auto* tab = std::get_if<ClosedTab>(&e.item);
    return tab && tab->tab.pane_group.id() == pane_group;
  });
}

// Matches both tabs that came from the window and the window's own record. A record without a root
// view yields no id, which equals no window, so it stays.
void UndoCloseStack::discard_window(AppContext& app, kivoui::WindowId window) {
  if (!app.has_singleton_model<UndoCloseStack>()) return;
  app.update_model(app.get_singleton_model<UndoCloseStack>(), [window](UndoCloseStack& stack, ModelContext<UndoCloseStack>&) {
    std::erase_if(stack.closed_, [window](const Entry& e) {
      if (const auto* tab = std::get_if<ClosedTab>(&e.item)) return tab->window == window;
      return window_of(std::get<kivoui::core::ClosedWindow>(e.item)) == window;
    });
  });
}

// Items that cannot return are dropped on the way, so one call may shrink the stack by several
// entries, or empty it and return nothing.
std::optional<UndoCloseStack::Item> UndoCloseStack::take_last(const AppContext& app) {
  while (!closed_.empty()) {
    Entry last = std::move(closed_.back());
    closed_.pop_back();
    // A tab of a window that closed since has nowhere to go back to.
    if (const auto* tab = std::get_if<ClosedTab>(&last.item)) {
      if (app.view_handle<Workspace>(tab->window, tab->workspace)) return std::move(last.item);
    } else if (window_of(std::get<kivoui::core::ClosedWindow>(last.item))) {
      return std::move(last.item);
    }
  }
  return std::nullopt;
}

void UndoCloseStack::reopen_last(AppContext& app) {
  if (!app.has_singleton_model<UndoCloseStack>()) return;
  auto closed = app.update_model(app.get_singleton_model<UndoCloseStack>(),
                                 [&](UndoCloseStack& stack, ModelContext<UndoCloseStack>&) { return stack.take_last(app); });
  if (!closed) return;
  if (auto* tab = std::get_if<ClosedTab>(&*closed)) {
    // The stack's own update has ended by now, so the workspace is free to be updated here.
    auto workspace = app.view_handle<Workspace>(tab->window, tab->workspace);
    if (!workspace) return;
    app.update_view(*workspace, [&](Workspace& w, kivoui::core::ViewContext& cx) {
      // A tab closed at index 4 goes to the end, index 2, when just two tabs are left.
      w.restore_closed_tab(std::min(tab->index, w.tabs().size()), std::move(tab->tab), cx);
    });
  } else {
    // The window opens again where it was, with its views, and its shells still running.
    app.reopen_closed_window(std::move(std::get<kivoui::core::ClosedWindow>(*closed)));
  }
  app.queue_effect(kivoui::core::Effect{kivoui::core::Effect::GlobalAction{"workspace:save_app", {}}});
}

}  // namespace kivo::workspace
