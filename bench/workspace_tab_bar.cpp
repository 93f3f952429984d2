// The workspace with 30 tabs, as a user with many tabs sees it: building the tab bar's elements
// (target <= 0.3 ms), a whole frame of the window after the workspace re-rendered (<= 1 ms), the
// workspace's keymap context (<= 20 us), one key press looked up along the focused views over the
// app's own bindings, about 500 (<= 50 us), and a closed tab brought back to its first frame
// (<= 16 ms).
#include <benchmark/benchmark.h>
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
#include "terminal/view/terminal_view.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"
#include "workspace/workspace.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivo::workspace::Workspace;
using kivo::workspace::WorkspaceAction;

class Blank final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Blank"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

// A window of the real root view, workspace and pane groups on the test window system, each tab
// a pane that draws nothing, so that the figures are the workspace's own.
struct Window {
  std::unique_ptr<kivoui::core::App> app;
  kivoui::platform::TestWindowSystem* windows = nullptr;
  kivoui::WindowId window;
  std::filesystem::path preferences =
      std::filesystem::temp_directory_path() / ("kivo-bench-tabs-" + std::to_string(::getpid()) + ".json");

  explicit Window(int tabs) {
    kivoui::core::AppOptions options;
    auto system = std::make_unique<kivoui::platform::TestWindowSystem>(kivoui::Vec2{1600, 1000});
    windows = system.get();
    options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    options.window_system = std::move(system);
    options.background_threads = 1;
    app = std::make_unique<kivoui::core::App>(std::move(options));
    app->update([&](AppContext& cx) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(preferences), cx);
      kivo::settings::register_all(cx);
      kivo::root_view::register_actions(cx);
      kivo::terminal::view::register_key_bindings(cx);
      namespace pg = kivo::pane_group;
      pg::set_terminal_pane_factory(cx, [](const pg::TerminalPaneRequest&, ViewContext& gcx) {
        auto view = gcx.app.add_view<Blank>(gcx.window_id(), [](auto&) { return Blank(); });
        return std::make_unique<pg::ViewPaneContent>(pg::PaneType::Terminal, std::move(view).into_any(),
                                                     "zsh ~/src/kivo", pg::TerminalPaneSnapshot{});
      });
    });
    window = app->update([](AppContext& cx) { return kivo::root_view::open_new_window(cx, std::nullopt); });
    for (int i = 1; i < tabs; ++i) dispatch(WorkspaceAction(WorkspaceAction::AddTab{}));
    frame();
  }
  ~Window() {
    app->update([&](AppContext& cx) { cx.close_window(window); });
    app->run_until_idle();
    std::filesystem::remove(preferences);
  }
  void frame() {
    app->update([&](AppContext& cx) { cx.redraw_frame(window, std::nullopt); });
  }
  kivoui::core::ViewHandle<Workspace> workspace() const {
    return app->read([&](const AppContext& cx) {
      auto root = cx.view_handle<kivo::root_view::RootView>(window, *cx.root_view_id(window));
      return cx.read_view(*root).workspace();
    });
  }
  void dispatch(const WorkspaceAction& action) {
    auto handle = workspace();
    app->update([&](AppContext& cx) {
      cx.update_view(handle, [&](Workspace& w, ViewContext& vcx) { w.handle_action(action, vcx); });
    });
    app->run_until_idle();
  }
};

void BM_TabBarWith30Tabs(benchmark::State& state) {
  Window w(30);
  auto handle = w.workspace();
  for (auto _ : state) {
    auto bar = w.app->read([&](const AppContext& cx) { return cx.read_view(handle).render_tab_bar(cx); });
    benchmark::DoNotOptimize(bar.get());
  }
  state.SetLabel("30 tabs, elements of the bar");
}

void BM_WorkspaceFrameWith30Tabs(benchmark::State& state) {
  Window w(30);
  for (auto _ : state) {
    // Pointer leaving the bar: the workspace re-renders and the window is drawn again.
    w.dispatch(WorkspaceAction(WorkspaceAction::TabHoverWidthEnd{}));
    w.frame();
  }
  state.SetLabel("30 tabs, workspace re-render and full window frame");
}

void BM_WorkspaceKeymapContext(benchmark::State& state) {
  Window w(30);
  auto handle = w.workspace();
  for (auto _ : state) {
    auto context = w.app->read([&](const AppContext& cx) { return cx.read_view(handle).keymap_context(cx); });
    benchmark::DoNotOptimize(context);
  }
  state.SetLabel("30 tabs");
}

// Stand-ins for the bindings of views this window does not show, so that the list is as long as
// a full application's.
struct Unshown : kivoui::ActionBase<Unshown> {};

void BM_KeyPressLookup(benchmark::State& state) {
  Window w(30);
  std::size_t count = w.app->read([](const AppContext& cx) {
    return cx.keymap().keymap().fixed_bindings().size() + cx.keymap().keymap().editable_bindings().size();
  });
  std::size_t stand_ins = 0;
  w.app->update([&](AppContext& cx) {
    std::vector<kivoui::keymap::FixedBinding> more;
    const char* keys = "abcdefghijklmnopqrstuvwxy";
    for (std::size_t i = 0; count + more.size() < 500; ++i) {
      std::string text = std::string(i % 2 ? "ctrl-" : "alt-") + (i % 3 ? "shift-" : "") + keys[i % 25];
      more.push_back(kivoui::keymap::FixedBinding::make(
          text, std::make_shared<Unshown>(), kivoui::keymap::ContextPredicate::identifier("Notebook")));
    }
    stand_ins = more.size();
    cx.keymap().add_fixed_bindings(std::move(more));
  });
  auto chain = w.app->read([&](const AppContext& cx) { return cx.responder_chain(w.window); });
  // Bound nowhere: every view of the chain scans the whole list.
  const auto keystroke = *kivoui::keymap::Keystroke::parse("ctrl-alt-shift-f7");
  for (auto _ : state) {
    auto handled = w.app->update([&](AppContext& cx) { return cx.dispatch_keystroke(w.window, chain, keystroke, false); });
    benchmark::DoNotOptimize(handled);
  }
  state.SetLabel(std::to_string(count) + " of the app's bindings and " + std::to_string(stand_ins) + " stand-ins, " +
                 std::to_string(chain.size()) + " views in the chain");
}

void BM_ReopenClosedTabToFirstFrame(benchmark::State& state) {
  Window w(10);
  for (auto _ : state) {
    state.PauseTiming();
    w.dispatch(WorkspaceAction(WorkspaceAction::CloseTab{4}));
    w.frame();
    state.ResumeTiming();
    w.dispatch(WorkspaceAction(WorkspaceAction::ReopenClosedSession{}));
    w.frame();
  }
  auto handle = w.workspace();
  const std::size_t tabs = w.app->read([&](const AppContext& cx) { return cx.read_view(handle).tabs().size(); });
  state.SetLabel(std::to_string(tabs) + " tabs after the last reopen");
}

}  // namespace

BENCHMARK(BM_TabBarWith30Tabs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkspaceFrameWith30Tabs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorkspaceKeymapContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyPressLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReopenClosedTabToFirstFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
