// The root view's actions that take an argument of one type: a new window with a chosen shell,
// and the dedicated window's two actions, which ignore (and log) an argument of another type; and
// the options a new window opens with.
#include "../../../ui/tests/captured_log.h"
#include "appearance/terminal_font.h"
#include "root_view/quake_mode.h"
#include "settings/font.h"
#include "settings/window_settings.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/local_tty/terminal_manager.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

namespace shells = terminal::available_shells;
using kivoui::testing::logged;

std::size_t window_count(const Harness& h) {
  return h.app->read([](const AppContext& cx) { return cx.window_ids().size(); });
}

void dispatch(Harness& h, const char* name, kivoui::AnyBox argument) {
  h.app->update([&](AppContext& cx) { cx.dispatch_global_action(name, argument); });
  h.app->run_until_idle();
}

TEST(RootViewActions, ANewWindowWithAShellStartsItsExecutable) {
  kivoui::testing::captured_log();
  Harness h;
  h.open();
  ASSERT_EQ(h.requests.size(), 1u);
  EXPECT_EQ(h.requests.back().shell, std::nullopt);

  const shells::LocalConfig fish{"fish", "/usr/bin/fish", terminal::ShellType::Fish};
  struct Case {
    std::optional<shells::AvailableShell> shell = {};
    std::optional<std::string> executable = {};
  };
  const Case cases[] = {
      {shells::AvailableShell{"local:/usr/bin/fish",
                              std::make_shared<const shells::ShellChoice>(shells::choice::KnownLocal{fish})},
       "/usr/bin/fish"},
      {shells::AvailableShell{std::nullopt, std::make_shared<const shells::ShellChoice>(shells::choice::Custom{
                                                {"mysh", "/opt/mysh", terminal::ShellType::Bash}})},
       "/opt/mysh"},
      {shells::AvailableShell{std::nullopt, std::make_shared<const shells::ShellChoice>(shells::choice::SystemDefault{})},
       std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::size_t before = window_count(h);
    dispatch(h, "root_view:open_new_with_shell", kivoui::AnyBox::make(c.shell));
    EXPECT_EQ(window_count(h), before + 1);
    ASSERT_FALSE(h.requests.empty());
    EXPECT_EQ(h.requests.back().shell, c.executable);
  }

  // The bare shell is not the action's argument type: nothing opens, one error names the action.
  const std::size_t before = window_count(h);
  dispatch(h, "root_view:open_new_with_shell", kivoui::AnyBox::make(*cases[0].shell));
  EXPECT_EQ(window_count(h), before);
  EXPECT_TRUE(logged("kivoui::core::app: Could not downcast argument for action root_view:open_new_with_shell"));
}

TEST(RootViewActions, TheDedicatedWindowsActionsRefuseAnotherActionsArgument) {
  kivoui::testing::captured_log();
  root_view::reset_quake_mode_state();
  Harness h;
  h.open();
  const std::size_t before = window_count(h);
  dispatch(h, "root_view:update_quake_mode_state",
           kivoui::AnyBox::make(std::optional<shells::AvailableShell>{}));
  EXPECT_TRUE(logged("kivoui::core::app: Could not downcast argument for action root_view:update_quake_mode_state"));
  dispatch(h, "root_view:toggle_quake_mode_window", kivoui::AnyBox::make(std::optional<kivoui::WindowId>{}));
  EXPECT_TRUE(logged("kivoui::core::app: Could not downcast argument for action root_view:toggle_quake_mode_window"));
  EXPECT_EQ(window_count(h), before);
  EXPECT_FALSE(h.app->read([](const AppContext& cx) { return root_view::current_quake_window(cx).has_value(); }));
  // With their own arguments they run: the toggle creates the dedicated window.
  dispatch(h, "root_view:update_quake_mode_state", kivoui::AnyBox::make(std::optional<kivoui::WindowId>{h.window}));
  dispatch(h, "root_view:toggle_quake_mode_window", kivoui::AnyBox::make(root_view::ToggleQuakeModeWindowArgument{}));
  EXPECT_EQ(window_count(h), before + 1);
  root_view::reset_quake_mode_state();
}

// A notification's click or another window's pane navigation shows that pane: its tab becomes
// active and the pane takes the keys; the dedicated window, brought forward so, counts as shown.
TEST(RootViewActions, PaneNavigationShowsThePaneInItsTabAndMarksTheDedicatedWindowShown) {
  kivoui::testing::captured_log();
  root_view::reset_quake_mode_state();
  Harness h;
  h.open();
  h.key("ctrl-shift-T");
  ASSERT_TRUE(h.key("ctrl-shift-D"));  // tab 2 holds T2 and, focused, T3
  const pane_group::PaneViewLocator target{h.workspace().tabs()[1].pane_group.id(), h.pane_named("T2")};
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
  ASSERT_EQ(h.focused_terminal(), "T1");
  const auto navigate = [&](const char* name, kivoui::AnyBox argument) {
    return h.app->update([&](AppContext& cx) {
      return cx.dispatch_action_on_path(h.window, {*cx.root_view_id(h.window)}, name, argument);
    });
  };
  for (const char* name : {"root_view:handle_pane_navigation_event", "root_view:handle_notification_click"}) {
    SCOPED_TRACE(name);
    h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
    // Another payload is refused and named; the dispatch goes on unhandled.
    EXPECT_FALSE(navigate(name, kivoui::AnyBox::make(std::string("T2"))));
    EXPECT_TRUE(logged(std::string("kivoui::core::app: Could not downcast argument for action ") + name));
    EXPECT_EQ(h.workspace().active_tab_index(), 0u);
    EXPECT_TRUE(navigate(name, kivoui::AnyBox::make(target)));
    h.app->run_until_idle();
    EXPECT_EQ(h.workspace().active_tab_index(), 1u);
    EXPECT_EQ(h.active_group().focused_pane(), target.pane_id);
    EXPECT_EQ(h.focused_terminal(), "T2");
  }
  // A pane that is not in the window changes nothing.
  h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::ActivateTab{0}));
  EXPECT_TRUE(navigate("root_view:handle_pane_navigation_event",
                       kivoui::AnyBox::make(pane_group::PaneViewLocator{target.pane_group_id, h.pane_named("T1")})));
  EXPECT_EQ(h.workspace().active_tab_index(), 0u);

  // The dedicated window, hidden, is shown again by navigating to a pane of it.
  dispatch(h, "root_view:toggle_quake_mode_window", kivoui::AnyBox::make(root_view::ToggleQuakeModeWindowArgument{}));
  dispatch(h, "root_view:toggle_quake_mode_window", kivoui::AnyBox::make(root_view::ToggleQuakeModeWindowArgument{}));
  const auto quake = [&] { return h.app->read([](const AppContext& cx) { return root_view::current_quake_window(cx); }); };
  ASSERT_TRUE(quake());
  ASSERT_EQ(quake()->visibility, root_view::QuakeVisibility::Hidden);
  const kivoui::WindowId dedicated = quake()->window;
  const auto [group, pane] = h.app->read([&](const AppContext& cx) {
    auto root = cx.view_handle<root_view::RootView>(dedicated, *cx.root_view_id(dedicated));
    const auto& tab = cx.read_view(cx.read_view(*root).workspace()).tabs().front();
    return std::pair{tab.pane_group.id(), cx.read_view(tab.pane_group).focused_pane()};
  });
  h.app->update([&](AppContext& cx) {
    cx.dispatch_action_on_path(dedicated, {*cx.root_view_id(dedicated)}, "root_view:handle_pane_navigation_event",
                               kivoui::AnyBox::make(pane_group::PaneViewLocator{group, pane}));
  });
  EXPECT_EQ(quake()->visibility, root_view::QuakeVisibility::Visible);
  // Another window's navigation leaves the record alone.
  dispatch(h, "root_view:toggle_quake_mode_window", kivoui::AnyBox::make(root_view::ToggleQuakeModeWindowArgument{}));
  navigate("root_view:handle_pane_navigation_event", kivoui::AnyBox::make(target));
  EXPECT_EQ(quake()->visibility, root_view::QuakeVisibility::Hidden);
  root_view::reset_quake_mode_state();
}

TEST(RootViewActions, NewWindowsTakeTheirSizeAndBlurFromTheWindowSettings) {
  namespace ws = window_settings;
  Harness h;
  auto set = [&](auto setting, auto value) {
    auto written = h.app->update([&](AppContext& cx) {
      return cx.update_model(cx.get_singleton_model<ws::WindowSettings>(), [&](ws::WindowSettings& g, auto& mc) {
        return g.template set<decltype(setting)>(value, mc);
      });
    });
    ASSERT_TRUE(written.has_value()) << written.error().message;
  };
  auto last_options = [&] { return h.windows->opened.back().second; };

  // Off: the desktop's default place and size.
  set(ws::BackgroundBlurRadius{}, std::uint8_t{7});
  h.open();
  EXPECT_TRUE(std::holds_alternative<kivoui::platform::WindowOptions::Default>(last_options().bounds));
  EXPECT_EQ(last_options().background_blur_radius_pixels, 7);
  EXPECT_EQ(last_options().title, "Kivo");

  // On: the columns and rows of the settings in the terminal font with the side paddings and a
  // fifth of a row below, for every way a window opens.
  set(ws::OpenWindowsAtCustomSize{}, true);
  set(ws::NewWindowsNumColumns{}, std::uint16_t{80});
  set(ws::NewWindowsNumRows{}, std::uint16_t{24});
  const auto cell = h.app->update([](AppContext& cx) {
    const auto& fonts = cx.read_model(cx.get_singleton_model<settings::font::FontSettings>());
    return terminal::grid_renderer::cell_metrics(cx.font_cache(), appearance::terminal_font_family(cx),
                                                 fonts.get<settings::font::MonospaceFontSize>(),
                                                 fonts.get<settings::font::LineHeightRatio>());
  });
  ASSERT_GT(cell.width, 0);
  // 20 px each side, 16 with the narrower padding.
  const kivoui::Vec2 expected{80 * cell.width + 2 * terminal::local_tty::horizontal_padding(), 24.2f * cell.line_height};
  for (const char* action : {"root_view:open_new", "root_view:open_new_with_shell"}) {
    dispatch(h, action, kivoui::AnyBox::make(std::optional<shells::AvailableShell>{}));
    const auto options = last_options();
    const auto* size = std::get_if<kivoui::platform::WindowOptions::ExactSize>(&options.bounds);
    ASSERT_NE(size, nullptr) << action;
    EXPECT_NEAR(size->size.x, expected.x, 0.01) << action;
    EXPECT_NEAR(size->size.y, expected.y, 0.01) << action;
  }
}

}  // namespace
}  // namespace kivo::testing
