// The workspace's wiring under a user's load: one save of ten windows' tabs and pane trees to
// the state file (target <= 2 ms for ten windows of 20 tabs), and one event of the app-wide
// toast post box reaching 100 subscribed views, the workspace among them (target <= 20 us).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "core/app.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "pane_group/pane_group.h"
#include "pane_group/terminal_pane.h"
#include "platform/test_window.h"
#include "root_view/root_view.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"
#include "workspace/global_actions.h"
#include "workspace/toast_stack.h"
#include "workspace/workspace.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivo::workspace::Workspace;
using kivo::workspace::WorkspaceAction;
namespace fs = std::filesystem;

// A view that draws nothing, used both as the content of terminal panes and as a toast listener,
// so neither benchmark includes the cost of real pane content.
class Blank final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Blank"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
  // Raised by the toast subscription once per delivered event and compared with the iteration
  // count after the timed loop; it stays 0 in views used as pane content.
  int heard = 0;
};

// Runs a real application object on the test platform and window system, with its files in a
// scratch directory that lives as long as this struct.
struct App {
  std::unique_ptr<kivoui::core::App> app;
  std::vector<kivoui::WindowId> windows;
  // The process id keeps two runs at the same time from sharing, and then deleting, one directory.
  fs::path dir = fs::temp_directory_path() / ("kivo-bench-wiring-" + std::to_string(::getpid()));

  App() {
    // The directory and the environment variable come before the app is built, so that start-up
    // code already finds the scratch location instead of the user's own state directory.
    fs::create_directories(dir);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    kivoui::core::AppOptions options;
    options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>(kivoui::Vec2{1600, 1000});
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(dir / "prefs.json"), cx);
      kivo::settings::register_all(cx);
      kivo::root_view::register_actions(cx);
      namespace pg = kivo::pane_group;
      // The counter lives in the closure and rises before the snapshot is built, so successive
      // panes are saved as pane-1, pane-2 and so on rather than under one repeated id.
      pg::set_terminal_pane_factory(cx, [n = 0](const pg::TerminalPaneRequest&, ViewContext& gcx) mutable {
        auto view = gcx.app.add_view<Blank>(gcx.window_id(), [](auto&) { return Blank(); });
        ++n;
        return std::make_unique<pg::ViewPaneContent>(
            pg::PaneType::Terminal, std::move(view).into_any(), "zsh ~/src/kivo",
            pg::TerminalPaneSnapshot{"pane-" + std::to_string(n), std::string("/home/user/src/kivo/app/src/workspace"),
                                     std::string("/usr/bin/zsh"), true, false});
      });
    });
  }
  // Windows close first, then the queued work runs, and only then is the directory removed, so
  // work left by closing still finds its files.
  ~App() {
    for (auto w : windows) app->update([&](AppContext& cx) { cx.close_window(w); });
    app->run_until_idle();
    fs::remove_all(dir);
  }
  // Opens a window and brings it to the given number of tabs, counting the one it starts with:
  // open(20) sends 19 AddTab actions and open(1) sends none.
  kivoui::WindowId open(int tabs) {
    auto window = app->update([](AppContext& cx) { return kivo::root_view::open_new_window(cx, std::nullopt); });
    windows.push_back(window);
    auto handle = app->read([&](const AppContext& cx) {
      auto root = cx.view_handle<kivo::root_view::RootView>(window, *cx.root_view_id(window));
      return cx.read_view(*root).workspace();
    });
    for (int i = 1; i < tabs; ++i) {
      app->update([&](AppContext& cx) {
        cx.update_view(handle, [&](Workspace& w, ViewContext& vcx) { w.handle_action(WorkspaceAction(WorkspaceAction::AddTab{}), vcx); });
      });
    }
    // Work queued by opening the window and adding tabs finishes here, which keeps it out of the
    // caller's timed loop.
    app->run_until_idle();
    return window;
  }
};

// Setup stays outside the loop, so each iteration times one direct save of unchanged windows. With
// an argument of 20 that save covers 200 tabs.
void BM_SaveTenWindows(benchmark::State& state) {
  const int tabs = static_cast<int>(state.range(0));
  App a;
  for (int i = 0; i < 10; ++i) a.open(tabs);
  for (auto _ : state) {
    a.app->update([](AppContext& cx) { kivo::workspace::save_app_state_now(cx); });
  }
  state.SetLabel("10 windows of " + std::to_string(tabs) + " tabs: snapshot, text, write and rename");
}

void BM_ToastEventTo100Subscribers(benchmark::State& state) {
  App a;
  auto window = a.open(1);
  std::vector<kivoui::core::ViewHandle<Blank>> listeners;
  a.app->update([&](AppContext& cx) {
    kivo::workspace::ToastStack::register_singleton(cx);
    auto box = cx.get_singleton_model<kivo::workspace::ToastStack>();
    // The workspace is one subscriber; 99 views more listen the same way.
    for (int i = 0; i < 99; ++i) {
      // Each view subscribes while it is being built, and the callback later receives that view to
      // raise its own count. The stored handles let the check after the loop read a listener.
      listeners.push_back(cx.add_view<Blank>(window, [&](ViewContext& vcx) {
        vcx.subscribe_to<Blank, kivo::workspace::ToastStack::Event>(
            box.id(), [](Blank& b, const kivo::workspace::ToastStack::Event&, ViewContext&) { ++b.heard; });
        return Blank();
      }));
    }
  });
  // Addressed to a window that is not open: every subscriber hears it, none shows it.
  const kivoui::WindowId elsewhere{window.value + 1000};
  for (auto _ : state) {
    a.app->update([&](AppContext& cx) { kivo::workspace::ToastStack::post(cx, elsewhere, {"Saved"}); });
  }
  // Only the last listener added is sampled. Its count must equal the iterations exactly, so 1,000
  // posts must give 1,000 calls; a lost or doubled delivery turns the result into an error.
  const int heard = a.app->read([&](const AppContext& cx) { return cx.read_view(listeners.back()).heard; });
  if (heard != static_cast<int>(state.iterations())) state.SkipWithError("an event was not delivered");
  state.SetLabel("one event, 100 subscribers");
}

}  // namespace

// The arguments are tabs per window, giving 40 and 200 tabs in all; the second is the case the 2
// ms target describes, shown as 2,000 in this unit.
BENCHMARK(BM_SaveTenWindows)->Arg(4)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToastEventTo100Subscribers)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
