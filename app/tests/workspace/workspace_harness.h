// A window of the real root view, workspace and pane groups on the framework's test windows. The
// terminal pane factory makes a plain view per pane, so that tests drive keys and actions as a
// user would and read back tabs, panes and focus.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "pane_group/pane_group.h"
#include "pane_group/terminal_pane.h"
#include "terminal/view/terminal_view.h"
#include "platform/test_window.h"
#include "root_view/root_view.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"
#include "workspace/workspace.h"

namespace kivo::testing {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using pane_group::PaneEvent;
using pane_group::PaneGroup;
using pane_group::PaneId;
using workspace::Workspace;

// Stands for a terminal view: a named view that emits pane events.
class FakeTerminal final : public kivoui::core::View {
 public:
  explicit FakeTerminal(std::string name) : name(std::move(name)) {}
  std::string_view ui_name() const override { return "FakeTerminal"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
  std::string name;
};

struct Harness {
  kivoui::platform::TestWindowSystem* windows = nullptr;
  std::unique_ptr<kivoui::core::App> app;
  std::vector<pane_group::TerminalPaneRequest> requests;
  // Fake panes by name ("T2") that stand for a viewer of another user's shared session.
  std::set<std::string> read_only_panes;
  kivoui::WindowId window;
  bool real = false;
  std::filesystem::path preferences =
      std::filesystem::temp_directory_path() /
      ("kivo-workspace-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
  // The saved windows go here, never to the user's own state folder.
  std::filesystem::path state_home =
      std::filesystem::temp_directory_path() /
      ("kivo-workspace-state-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());

  ~Harness() {
    // The sessions' event loops stop while the app still runs.
    if (real && window_open()) app->update([&](AppContext& cx) { cx.close_window(window); });
    app->run_until_idle();
    std::filesystem::remove(preferences);
    std::filesystem::remove_all(state_home);
  }
  // With `real_shells`, every pane is a real terminal pane over the user's shell in a PTY.
  explicit Harness(bool real_shells = false) : real(real_shells) {
    ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
    kivoui::core::AppOptions options;
    auto system = std::make_unique<kivoui::platform::TestWindowSystem>(kivoui::Vec2{800, 600});
    windows = system.get();
    options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    options.window_system = std::move(system);
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      // The root view paints the chosen theme's background.
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(preferences), cx);
      settings::register_all(cx);
      root_view::register_actions(cx);
      if (real_shells) {
        terminal::view::register_terminal_view_actions(cx);
        pane_group::install_terminal_pane_factory(cx);
        return;
      }
      pane_group::set_terminal_pane_factory(cx, [this](const pane_group::TerminalPaneRequest& request, ViewContext& gcx) {
        requests.push_back(request);
        std::string name = "T" + std::to_string(requests.size());
        auto view = gcx.app.add_view<FakeTerminal>(gcx.window_id(), [&](auto&) { return FakeTerminal(name); });
        return std::make_unique<pane_group::ViewPaneContent>(
            pane_group::PaneType::Terminal, std::move(view).into_any(), name,
            pane_group::TerminalPaneSnapshot{request.uuid.value_or(name), request.directory, request.shell, request.is_active,
                                            read_only_panes.contains(name)});
      });
    });
  }

  kivoui::WindowId open() {
    window = app->update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
    frame();
    return window;
  }

  // Runs the app until `done` holds; false when `limit` passed first.
  template <class F>
  bool pump_until(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Lays the window out and paints it, so that panes have painted rectangles.
  void frame() {
    app->update([&](AppContext& cx) { cx.redraw_frame(window, std::nullopt); });
  }
  bool key(std::string_view keys) {
    kivoui::event::KeyDown e;
    e.keystroke = *kivoui::keymap::Keystroke::parse(keys);
    bool handled = windows->window(window)->callbacks.event(e);
    app->run_until_idle();
    frame();
    return handled;
  }
  template <class A>
  void dispatch(const A& action) {
    app->update([&](AppContext& cx) {
      auto focused = cx.focused_view(window);
      cx.dispatch_action(window, *focused, action);
    });
    app->run_until_idle();
    frame();
  }

  bool window_open() const {
    return app->read([&](const AppContext& cx) {
      for (auto id : cx.window_ids())
        if (id == window) return true;
      return false;
    });
  }
  kivoui::core::ViewHandle<Workspace> workspace_handle() const {
    return app->read([&](const AppContext& cx) {
      auto root = cx.view_handle<root_view::RootView>(window, *cx.root_view_id(window));
      return cx.read_view(*root).workspace();
    });
  }
  const Workspace& workspace() const {
    return app->read([&](const AppContext& cx) -> const Workspace& { return cx.read_view(workspace_handle()); });
  }
  const PaneGroup& group(std::size_t tab) const {
    return app->read(
        [&](const AppContext& cx) -> const PaneGroup& { return cx.read_view(workspace().tabs().at(tab).pane_group); });
  }
  const PaneGroup& active_group() const { return group(workspace().active_tab_index()); }
  // The name of the fake terminal that has the keyboard focus, "" when none has.
  std::string focused_terminal() const {
    return app->read([&](const AppContext& cx) -> std::string {
      auto focused = cx.focused_view(window);
      if (!focused) return "";
      auto view = cx.view_handle<FakeTerminal>(window, *focused);
      return view ? cx.read_view(*view).name : "";
    });
  }
  std::string pane_name(const PaneId& id) const {
    return app->read([&](const AppContext& cx) { return active_group().pane(id)->content->title(cx); });
  }
  std::vector<std::string> leaf_names() const {
    std::vector<std::string> names;
    for (const auto& id : active_group().tree().leaves()) names.push_back(pane_name(id));
    return names;
  }
  pane_group::PaneFocusState state(const PaneId& id) const {
    return app->read([&](const AppContext& cx) { return active_group().focus_state(cx, id); });
  }
  std::optional<kivoui::Rect> rect(const PaneId& id) const {
    return app->read([&](const AppContext& cx) {
      return cx.presenter(window)->borrow()->position_cache().get(id.position_id());
    });
  }
  PaneId pane_named(const std::string& name) const {
    for (const auto& id : active_group().tree().leaves())
      if (pane_name(id) == name) return id;
    ADD_FAILURE() << "no pane " << name;
    return {};
  }
  // Emits a pane event from the fake terminal of that name, as its view would.
  void emit_from(const std::string& name, PaneEvent event) {
    PaneId id = pane_named(name);
    kivoui::EntityId content = active_group().pane(id)->content->content_view();
    app->update([&](AppContext& cx) {
      auto view = cx.view_handle<FakeTerminal>(window, content);
      cx.update_view(*view, [&](FakeTerminal&, ViewContext& vcx) { vcx.emit(std::move(event)); });
    });
    app->run_until_idle();
    frame();
  }
};

}  // namespace kivo::testing
