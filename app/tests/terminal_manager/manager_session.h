// A terminal manager over a real shell in a real pseudo terminal, in a test application with one
// window, in a fresh home folder; the manager's events are recorded and its grids painted with
// the bundled Hack font.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "assets/bundled_files.h"
#include "elements/empty.h"
#include "presenter/presenter.h"
#include "scene/scene.h"
#include "support/real_shell.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/grid_renderer/terminal_paint.h"
#include "terminal/local_tty/terminal_manager.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/grid/terminal_palette.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::local_tty::testing {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;

// The window's root; once `content` is set it shows that view (the terminal view) in full.
class Pane final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Pane"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    // Until a test sets `content` the window has an empty root, so the manager can be created
    // before there is a view to show.
    if (content) return std::make_unique<kivoui::presenter::ChildView>(*content);
    return std::make_unique<kivoui::elements::Empty>();
  }
  std::optional<kivoui::EntityId> content;
};

// A model rather than a plain vector, because the subscription to the manager's events has to
// belong to one. It keeps copies, in the order they are delivered.
struct EventLog {
  std::vector<TerminalManagerEvent> events;
  template <class E>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& e : events) n += std::holds_alternative<E>(e);
    return n;
  }
};

// Points HOME at a fresh folder for the test's lifetime, so no user start-up file runs.
class HomeOverride {
 public:
  HomeOverride() {
    // Copied into a string, since the pointer from getenv may not survive the setenv that follows.
    if (const char* old = std::getenv("HOME")) old_ = old;
    ::setenv("HOME", home_.path().c_str(), 1);
  }
  ~HomeOverride() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
  }
  const std::filesystem::path& path() const { return home_.path(); }

 private:
  test::TempHome home_;
  std::optional<std::string> old_;
};

// Member order matters. `home` comes first, so HOME is already changed when the application and
// the shell start, and it is restored last. The handles come after `t`, so they are destroyed
// before the application they point into.
struct ManagerSession {
  HomeOverride home;
  kivoui::testing::TestApp t;
  // A font cache apart from the application's, used for measuring and for the tests' own painting.
  // Family ids belong to the cache that gave them, so `hack` and `app_hack` must not be swapped.
  kivoui::fonts::Cache fonts{std::make_unique<kivoui::fonts::FontBackend>()};
  kivoui::fonts::FamilyId hack = 0;
  // Hack in the application's own font cache, which the terminal view paints with.
  kivoui::fonts::FamilyId app_hack = 0;
  kivoui::WindowId window{};
  std::optional<kivoui::core::ViewHandle<Pane>> root_pane;
  std::optional<ModelHandle<TerminalManager>> manager;
  std::optional<ModelHandle<EventLog>> log;
  grid_renderer::ShapeBitmaps shapes;
  // What the manager was made with: another pane of the same shell takes them too.
  TerminalManagerOptions options;

  // Tests must check this for a value before building a session, as the constructor uses the
  // result as it is.
  static std::optional<std::filesystem::path> program(ShellType shell) { return test::installed_shell(shell); }

  // The 1.2 line height must stay equal to `line_height_ratio` in `params`, or the cells the shell
  // is sized by would differ from the painted ones.
  grid_renderer::CellMetrics metrics(float font_size) {
    return grid_renderer::cell_metrics(fonts, hack, font_size, 1.2f);
  }
  static CellSize cell_of(const grid_renderer::CellMetrics& m) { return {m.width, m.line_height}; }

  // `adjust` runs after all the defaults are in and can override any of them. `before_create` runs
  // inside the update, when the window exists but the manager does not.
  ManagerSession(ShellType shell, kivoui::Vec2 pane, float font_size = 14,
                 const std::function<void(TerminalManagerOptions&)>& adjust = {},
                 const std::function<void(AppContext&)>& before_create = {}) {
    auto regular = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
    auto bold = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Bold.ttf");
    // Copies the bundled bytes into a vector with shared ownership, once for each load, so the two
    // caches share no font data.
    const auto shared = [](auto bytes) {
      return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
    };
    hack = fonts.backend().load_family_from_bytes("Hack", {shared(regular), shared(bold)}).value_or(0);
    app_hack = t.app->read([&](const AppContext& cx) {
      return cx.font_cache().backend().load_family_from_bytes("Hack", {shared(regular), shared(bold)}).value_or(0);
    });
    const auto path = program(shell);
    options.startup_shell = shell_selection::Executable{*path, shell};
    options.pane_size = pane;
    options.cell = cell_of(metrics(font_size));
    options.honor_ps1 = true;
    options.starting_directory = home.path();
    // `params` fills in the id from `fonts`; the next line replaces it, because the terminal view
    // paints with the application's cache.
    options.render = params(font_size);
    options.render.font_family = app_hack;
    if (adjust) adjust(options);
    t.update([&](AppContext& cx) {
      auto [id, root] = cx.add_window<Pane>({}, [](kivoui::core::ViewContext&) { return Pane(); });
      window = id;
      root_pane = root;
      if (before_create) before_create(cx);
      manager = TerminalManager::create(cx, window, options);
      // The log subscribes in the same update that creates the manager, before the test next runs
      // the UI loop, so events delivered by that loop are recorded from the start.
      log = cx.add_model<EventLog>([&](ModelContext<EventLog>& mc) {
        mc.subscribe<TerminalManagerEvent>(*manager, [](EventLog& l, const TerminalManagerEvent& e, auto&) {
          l.events.push_back(e);
        });
        return EventLog{};
      });
    });
  }
  ~ManagerSession() {
    // The manager goes first, shutting its event loop down, while the app still runs.
    manager.reset();
    // The empty update gives the application a turn after the handle is dropped and before the
    // members start to be destroyed.
    t.update([](AppContext&) {});
  }

  // Runs the UI thread until `done` holds or the deadline passes.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // zero timeout.
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Sleeps only when the UI thread had nothing to do; the shell answers in its own time, and
      // the short pause keeps the wait from spinning.
      if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  template <class F>
  decltype(auto) with_manager(F&& f) {
    // The lambdas have no declared return type, so a reference returned by `f` comes out as a
    // copy.
    return t.update([&](AppContext& cx) {
      return cx.update_model(*manager, [&](TerminalManager& m, auto&) { return f(m); });
    });
  }
  // The declared return type keeps this a reference; without it the lambda would try to return the
  // manager by value.
  const TerminalManager& read() { return t.app->read([&](const AppContext& cx) -> const TerminalManager& {
    return cx.read_model(*manager);
  }); }
  const EventLog& events() {
    return t.app->read([&](const AppContext& cx) -> const EventLog& { return cx.read_model(*log); });
  }

  template <class F>
  decltype(auto) locked(F&& f) {
    // `f` runs with the model's lock held and should return values. A reference would pass
    // straight through `decltype(auto)` and be used after the lock is released.
    const TerminalManager& m = read();
    std::lock_guard guard(m.model().lock());
    return f(m.model(), m.block_list());
  }

  bool bootstrapped() {
    // Meant as a condition for `run_until`, to be met before the first command is run.
    return locked([](auto&, const model::blocks::BlockList& list) {
      return list.bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd;
    });
  }

  // The text of the first finished block from index `from` on that ran `command`.
  std::optional<std::string> output_of(std::string_view command, std::size_t from = 0) {
    return locked([&](auto&, const model::blocks::BlockList& list) -> std::optional<std::string> {
      const auto& blocks = list.blocks();
      // A block with the same command that is still running is passed over, and a `from` past the
      // end simply finds nothing.
      for (std::size_t i = from; i < blocks.size(); ++i) {
        if (blocks[i].command_text() == command && blocks[i].state() == model::block::BlockState::DoneWithExecution) {
          return blocks[i].full_text(1000);
        }
      }
      return std::nullopt;
    });
  }
  std::optional<std::string> run(std::string_view command) {
    // Counts the blocks first, so an earlier run of the same command is not taken for this one.
    // With 4 blocks the active one is index 3; the wait ends when a fifth exists and a finished
    // block with this text is found from index 3 on. The list must not be empty, or `before - 1`
    // would wrap around.
    const std::size_t before = locked([](auto&, const model::blocks::BlockList& l) { return l.blocks().size(); });
    with_manager([&](TerminalManager& m) { m.execute_command(command); });
    std::optional<std::string> out;
    // The result is not needed: on a timeout `out` is still empty, and that is what the caller
    // gets.
    run_until([&] {
      const std::size_t now = locked([](auto&, const model::blocks::BlockList& l) { return l.blocks().size(); });
      // The command runs in the block that was active when it was typed.
      return now > before && (out = output_of(command, before - 1)).has_value();
    });
    return out;
  }

  grid_renderer::RenderParams params(float font_size = 14) {
    grid_renderer::RenderParams p;
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = {230, 230, 230, 255};
    theme.background = kivo_core::ui::color::Fill::solid({20, 20, 40, 255});
    model::grid::TerminalColors colors;
    colors.normal = {Rgba{0, 0, 0, 255},     Rgba{220, 30, 30, 255},  Rgba{30, 200, 30, 255},
                     Rgba{200, 200, 30, 255}, Rgba{30, 30, 220, 255},  Rgba{200, 30, 200, 255},
                     Rgba{30, 200, 200, 255}, Rgba{200, 200, 200, 255}};
    // Bright and normal colours are the same here, so a test cannot tell from a pixel which of the
    // two sets was used.
    colors.bright = colors.normal;
    p.palette = model::grid::TerminalPalette::from_theme(theme, colors).entries();
    p.theme = theme;
    // The right id for painting with this session's `fonts`; anything painted through the
    // application needs `app_hack` instead.
    p.font_family = hack;
    p.font_size = font_size;
    p.line_height_ratio = 1.2f;
    // Cell size and baseline come from the same measurement as the manager's cell size, so for
    // equal font sizes the painted grid lines up with the one the shell was given.
    const auto m = metrics(font_size);
    p.cell = {m.width, m.line_height};
    p.baseline = m.baseline;
    p.bounds_height = 10'000;
    p.minimum_contrast = grid_renderer::MinimumContrast::Never;
    return p;
  }
  using Rgba = grid_renderer::Rgba;
};

}  // namespace kivo::terminal::local_tty::testing
