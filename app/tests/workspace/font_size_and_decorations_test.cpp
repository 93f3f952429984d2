// The window's font-size commands (keys and Ctrl with the wheel), the mouse's back and forward
// buttons, and where the tab bar goes as the decoration setting asks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>

#include "channel/state.h"
#include "features/feature_flag.h"
#include "settings/declare.h"
#include "settings/alt_screen_reporting.h"
#include "settings/block_list.h"
#include "settings/font.h"
#include "settings/session_settings.h"
#include "settings/tab_settings.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;
using kivo_core::settings::set_setting;
using settings::font::FontSettings;
using settings::font::MonospaceFontSize;

float font_size(const Harness& h) {
  return h.app->read([](const AppContext& cx) { return cx.read_model(cx.get_singleton_model<FontSettings>()).get<MonospaceFontSize>(); });
}
void set_font_size(Harness& h, float size) {
  h.app->update([&](AppContext& cx) { ASSERT_TRUE((set_setting<FontSettings, MonospaceFontSize>(cx, size))); });
}
void wheel(Harness& h, float dy, bool ctrl) {
  kivoui::event::ScrollWheel e;
  e.position = {400, 300};
  e.delta = {0, dy};
  e.modifiers.ctrl = ctrl;
  h.windows->window(h.window)->callbacks.event(e);
  h.app->run_until_idle();
  h.frame();
}

TEST(WorkspaceFontSize, StepsStayWithinFiveToTwentyFiveAndResetGivesThirteen) {
  struct Case {
    float start;
    A action;
    float expected;
  };
  const Case cases[] = {
      {13, A(A::IncreaseFontSize{}), 14}, {14, A(A::DecreaseFontSize{}), 13}, {25, A(A::IncreaseFontSize{}), 25},
      {24.5f, A(A::IncreaseFontSize{}), 25}, {5, A(A::DecreaseFontSize{}), 5},   {5.5f, A(A::DecreaseFontSize{}), 5},
      {20, A(A::ResetFontSize{}), 13},
      // A size set by hand beyond the steps' range comes back into it with the next step.
      {40, A(A::DecreaseFontSize{}), 25},
  };
  Harness h;
  h.open();
  for (const Case& c : cases) {
    set_font_size(h, c.start);
    h.dispatch(c.action);
    EXPECT_FLOAT_EQ(font_size(h), c.expected) << c.action.debug() << " from " << c.start;
  }
}

TEST(WorkspaceFontSize, CtrlWithTheWheelAndTheKeysChangeItAndThePlainWheelDoesNot) {
  Harness h;
  h.open();
  // These panes are not terminals: there is no command input to find.
  EXPECT_FALSE(h.app->read([&](const AppContext& cx) { return h.workspace().active_input(cx); }));
  set_font_size(h, 13);
  wheel(h, 1, true);
  EXPECT_FLOAT_EQ(font_size(h), 14);
  wheel(h, -1, true);
  wheel(h, -1, true);
  EXPECT_FLOAT_EQ(font_size(h), 12);
  wheel(h, 0, true);
  wheel(h, 3, false);
  EXPECT_FLOAT_EQ(font_size(h), 12);

  h.key("ctrl-=");
  EXPECT_FLOAT_EQ(font_size(h), 13);
  h.key("ctrl-shift-+");
  EXPECT_FLOAT_EQ(font_size(h), 14);
  h.key("ctrl-shift-_");
  EXPECT_FLOAT_EQ(font_size(h), 13);
  h.key("ctrl--");
  EXPECT_FLOAT_EQ(font_size(h), 12);
  set_font_size(h, 20);
  h.key("ctrl-0");
  EXPECT_FLOAT_EQ(font_size(h), 13);
}

// The mouse's back and forward buttons over the panes go to the previous and the next tab.
TEST(WorkspaceMouse, BackAndForwardButtonsOverThePanesSwitchTabs) {
  Harness h;
  h.open();
  h.dispatch(A(A::AddTab{}));
  h.dispatch(A(A::AddTab{}));
  ASSERT_EQ(h.workspace().active_tab_index(), 2u);
  auto press = [&](kivoui::event::Event e) {
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    h.frame();
    return h.workspace().active_tab_index();
  };
  EXPECT_EQ(press(kivoui::event::BackMouseDown{{400, 300}}), 1u);
  EXPECT_EQ(press(kivoui::event::BackMouseDown{{400, 300}}), 0u);
  EXPECT_EQ(press(kivoui::event::ForwardMouseDown{{400, 300}}), 1u);
}

// The toggles of the workspace's command set: each flips its setting, mouse reporting says so in
// a toast, notifications never chosen are left alone, and quitting goes to the platform (whose
// quit request is the one that warns first).
TEST(WorkspaceToggles, EachFlipsItsSettingAndQuitAsksThePlatform) {
  namespace reporting = terminal::alt_screen_reporting;
  namespace blocks = terminal::block_list_settings;
  Harness h;
  h.open();
  auto read = [&](auto get) { return h.app->read([&](const AppContext& cx) { return get(cx); }); };
  auto mouse = [&] {
    return read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<reporting::AltScreenReporting>()).get<reporting::MouseReportingEnabled>();
    });
  };
  const bool mouse_before = mouse();
  h.dispatch(A(A::ToggleMouseReporting{}));
  EXPECT_NE(mouse(), mouse_before);
  auto toasts = read([&](const AppContext& cx) {
    std::vector<std::string> texts;
    for (const auto& entry : cx.read_view(h.workspace().toast_stack()).toasts()) texts.push_back(entry.toast.message);
    return texts;
  });
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], std::string("You ") + (mouse_before ? "disabled" : "enabled") + " mouse reporting.");
  h.dispatch(A(A::ToggleMouseReporting{}));
  EXPECT_EQ(mouse(), mouse_before);

  auto snackbar = [&] {
    return read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<blocks::BlockListSettings>()).get<blocks::SnackbarEnabled>();
    });
  };
  const bool snackbar_before = snackbar();
  h.dispatch(A(A::ToggleBlockSnackbar{}));
  EXPECT_NE(snackbar(), snackbar_before);

  using Mode = settings::NotificationsMode;
  auto mode = [&] {
    return read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<settings::SessionSettings>()).get<settings::Notifications>().mode;
    });
  };
  auto set_mode = [&](Mode m) {
    h.app->update([&](AppContext& cx) {
      settings::NotificationsSettings value = cx.read_model(cx.get_singleton_model<settings::SessionSettings>()).get<settings::Notifications>();
      value.mode = m;
      ASSERT_TRUE((set_setting<settings::SessionSettings, settings::Notifications>(cx, value)));
    });
  };
  for (auto [from, to] : {std::pair{Mode::Enabled, Mode::Disabled}, std::pair{Mode::Disabled, Mode::Enabled},
                          std::pair{Mode::Unset, Mode::Unset}, std::pair{Mode::Dismissed, Mode::Dismissed}}) {
    set_mode(from);
    h.dispatch(A(A::ToggleNotifications{}));
    EXPECT_EQ(mode(), to) << static_cast<int>(from);
  }

  h.dispatch(A(A::TerminateApp{}));
  EXPECT_EQ(read([](const AppContext& cx) {
              return dynamic_cast<const kivoui::platform::TestPlatformServices&>(
                         const_cast<AppContext&>(cx).platform()).quit_requests;
            }),
            1);
}

// The crash and the program stop test the crash and error reporting of our own builds: a user's
// build neither offers nor runs them, whoever dispatches them.
TEST(WorkspaceDeveloperAids, TheCrashAndTheStopRunOnlyInOurOwnBuilds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using kivo_core::channel::Channel;
  using kivo_core::channel::ChannelState;
  const auto named = [](const Harness& h, std::string_view name) {
    return h.app->read([&](const AppContext& cx) {
      return std::ranges::any_of(cx.keymap().keymap().editable_bindings(), [&](const auto& b) { return b.name == name; });
    });
  };
  kivo_core::channel::ChannelConfig config;
  config.channel = Channel::Stable;
  ChannelState::init(config);
  {
    Harness h;
    h.open();
    EXPECT_FALSE(named(h, "workspace:crash"));
    EXPECT_FALSE(named(h, "workspace:panic"));
    h.dispatch(A(A::Crash{}));
    h.dispatch(A(A::Panic{}));
    EXPECT_TRUE(h.window_open());
  }
  config.channel = Channel::Dev;
  ChannelState::init(config);
  Harness h;
  h.open();
  EXPECT_TRUE(named(h, "workspace:crash"));
  EXPECT_TRUE(named(h, "workspace:panic"));
  EXPECT_EXIT(h.dispatch(A(A::Crash{})), ::testing::KilledBySignal(SIGILL), "");
  EXPECT_DEATH(h.dispatch(A(A::Panic{})), "WorkspaceAction::Panic triggered from command palette");
  ChannelState::init(kivo_core::channel::build_config());
}

// The decoration setting, with the switch that lets it hide the bar forced on.
struct Decorations : ::testing::Test {
  using Display = workspace::Workspace::TabBarDisplay;
  using Visibility = workspace::tab_settings::WorkspaceDecorationVisibility;
  void SetUp() override {
    kivo_core::features::set_override(kivo_core::features::FeatureFlag::FullScreenZenMode,
                                      kivo_core::features::Override::forced_on);
    h.open();
  }
  void TearDown() override {
    kivo_core::features::set_override(kivo_core::features::FeatureFlag::FullScreenZenMode,
                                      kivo_core::features::Override::none);
  }
  void set(Visibility visibility) {
    h.app->update([&](AppContext& cx) {
      ASSERT_TRUE((set_setting<workspace::tab_settings::TabSettings, workspace::tab_settings::WorkspaceDecorationVisibilitySetting>(
          cx, visibility)));
    });
    h.frame();
  }
  Display display() const {
    return h.app->read([&](const AppContext& cx) { return h.workspace().tab_bar_display(cx); });
  }
  void move_to(kivoui::Vec2 position) {
    kivoui::event::MouseMoved e;
    e.position = position;
    h.windows->window(h.window)->callbacks.event(e);
    h.app->run_until_idle();
    h.frame();
  }
  Harness h;
};

TEST_F(Decorations, OnHoverHidesTheBarUntilThePointerRestsOnTheTopEdge) {
  set(Visibility::AlwaysShow);
  EXPECT_EQ(display(), Display::Inline);
  // A window that is not full screen keeps its bar.
  set(Visibility::HideFullscreen);
  EXPECT_EQ(display(), Display::Inline);
  const float pane_top_with_bar = h.rect(h.active_group().focused_pane())->min.y;

  set(Visibility::OnHover);
  EXPECT_EQ(display(), Display::Hidden);
  // The panes take the bar's row.
  EXPECT_LT(h.rect(h.active_group().focused_pane())->min.y, pane_top_with_bar);

  // A pass over the strip does not reveal the bar; resting on it does.
  move_to({400, 5});
  EXPECT_EQ(display(), Display::Hidden);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (display() != Display::Overlay && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    move_to({401, 5});
  }
  ASSERT_EQ(display(), Display::Overlay);
  // Floating: the panes keep the whole height under it.
  EXPECT_LT(h.rect(h.active_group().focused_pane())->min.y, pane_top_with_bar);

  // Down in the panes the pointer leaves the bar, and it hides again.
  move_to({400, 400});
  EXPECT_EQ(display(), Display::Hidden);
}

// Set to hide in full screen, the bar goes when the window goes full screen and comes back with
// the window's normal size, with no other repaint of the workspace.
TEST_F(Decorations, AFullScreenWindowHidesTheBarAndANormalOneShowsItAgain) {
  set(Visibility::HideFullscreen);
  const float with_bar = h.rect(h.active_group().focused_pane())->min.y;
  const auto go = [&](kivoui::platform::FullscreenState state) {
    auto window = h.windows->window(h.window);
    window->fullscreen = state;
    window->callbacks.resized(*window);
    h.app->run_until_idle();
    h.frame();
  };
  go(kivoui::platform::FullscreenState::Fullscreen);
  EXPECT_EQ(display(), Display::Hidden);
  EXPECT_LT(h.rect(h.active_group().focused_pane())->min.y, with_bar);
  go(kivoui::platform::FullscreenState::Normal);
  EXPECT_EQ(display(), Display::Inline);
  EXPECT_EQ(h.rect(h.active_group().focused_pane())->min.y, with_bar);
}

TEST_F(Decorations, WithoutTheSwitchTheBarIsAlwaysLaidOut) {
  set(Visibility::OnHover);
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::FullScreenZenMode,
                                    kivo_core::features::Override::forced_off);
  EXPECT_EQ(display(), Display::Inline);
}

}  // namespace
}  // namespace kivo::testing
