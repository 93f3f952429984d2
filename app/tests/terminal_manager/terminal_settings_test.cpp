// A real bash session follows the terminal settings: the bell sounds only while the audible bell
// is on (and always asks for the window's attention), a changed maximum grid size bounds the
// block at the prompt and those after it, and the bootstrap block shows while its visibility
// setting is on, and a theme chosen meanwhile recolours it. A shell that exits after it
// bootstrapped leaves the end-of-session marker.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "features/feature_flag.h"
#include "manager_session.h"
#include "settings/block_visibility.h"
#include "settings/register_all.h"
#include "settings/terminal_settings.h"
#include "settings/theme.h"
#include "terminal/audible_bell.h"
#include "themes/built_in_themes.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::terminal::local_tty::testing {
namespace {

using terminal::settings::MaximumGridSize;
using terminal::settings::TerminalSettings;
using terminal::settings::UseAudibleBell;
namespace features = kivo_core::features;

// Forces the flag for as long as the object lives. The destructor puts back Override::none, not
// the value found before, so two of these must not be nested. Declared ahead of a session it also
// outlasts it, because locals are destroyed in reverse order.
struct FlagOverride {
  explicit FlagOverride(features::Override value) { features::set_override(features::FeatureFlag::ConfigurableBlockLimits, value); }
  ~FlagOverride() { features::set_override(features::FeatureFlag::ConfigurableBlockLimits, features::Override::none); }
};

// A bash session whose app has the settings, a preferences file and a counting bell registered.
// The order of the members matters: the setup callback given to s writes file through this and
// copies rings, so both must be constructed before s is.
struct SettingsSession {
  std::shared_ptr<std::atomic<int>> rings = std::make_shared<std::atomic<int>>(0);
  std::filesystem::path file;
  ManagerSession s{ShellType::Bash, {800, 400}, 14, {}, [this](AppContext& cx) {
                     // HOME is read when the callback runs and must be set by then, since a path
                     // cannot be built from a null pointer.
                     file = std::filesystem::path(std::getenv("HOME")) / "user_preferences.json";
                     // The preferences store goes in first, so that it is in place when
                     // register_all runs.
                     kivoui_extras::user_preferences::register_user_preferences(
                         std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(file), cx);
                     kivo::settings::register_all(cx);
                     // The bell is counted, not sounded.
                     cx.add_singleton_model<AudibleBell>([rings = rings](auto&) {
                       // The comma operator counts the ring, then yields the result. The lambda
                       // keeps its own shared_ptr, so the counter lives as long as the bell's
                       // callback, and being atomic it may be raised on one thread and read on
                       // another.
                       return AudibleBell([rings] { return ++*rings, BellResult{BellOutcome::Played}; });
                     });
                   }};

  // Runs f on the settings model inside an app update and hands it the model context that set and
  // toggle take. An ASSERT that fails inside f leaves f alone: the failure is recorded, but the
  // test goes on.
  template <class F>
  void with_settings(F&& f) {
    s.t.update([&](AppContext& cx) {
      cx.update_model(cx.get_singleton_model<TerminalSettings>(),
                      [&](TerminalSettings& g, auto& gc) { f(g, gc); });
    });
  }
  std::uint64_t list_limit() {
    return s.locked([](auto&, const model::blocks::BlockList& l) { return l.max_grid_rows(); });
  }
  // The history rows of the finished block that ran `command`.
  std::optional<std::uint64_t> history_of(std::string_view command) {
    // Looks for an exact match of the command text and takes the first block that has it, so a
    // test should run a command once. With no such block the result is nullopt, which differs from
    // a block whose history is empty (0).
    return s.locked([&](auto&, const model::blocks::BlockList& l) -> std::optional<std::uint64_t> {
      for (const auto& block : l.blocks()) {
        if (block.command_text() == command) return block.output_grid().grid().history_size();
      }
      return std::nullopt;
    });
  }
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper, and the test would run on. It belongs before the session is built.
#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

TEST(TerminalSettingsInASession, TheBellSoundsOnlyWhileTheAudibleBellIsOn) {
  SKIP_WITHOUT_BASH();
  SettingsSession f;
  ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped() && f.s.read().shell_ready(); }));
  // Bash receives a\a, and its printf turns the escape into the bell byte.
  ASSERT_TRUE(f.s.run("printf 'a\\a'"));
  // A ring that must not come cannot be waited for, so pending work is drained before the count is
  // read. Without this, zero could just mean that the bell had not been handled yet.
  f.s.t.app->run_until_idle();
  EXPECT_EQ(f.rings->load(), 0) << "the audible bell is off by default";

  f.with_settings([](TerminalSettings& g, auto& gc) { ASSERT_TRUE(g.toggle<UseAudibleBell>(gc)); });
  ASSERT_TRUE(f.s.run("printf 'b\\a'"));
  EXPECT_TRUE(f.s.run_until([&] { return f.rings->load() == 1; }));

  f.with_settings([](TerminalSettings& g, auto& gc) { ASSERT_TRUE(g.toggle<UseAudibleBell>(gc)); });
  ASSERT_TRUE(f.s.run("printf 'c\\a'"));
  f.s.t.app->run_until_idle();
  EXPECT_EQ(f.rings->load(), 1);
  // Each bell, sounded or not, asks for the window's attention.
  EXPECT_EQ(f.s.t.platform->attention_requests, std::vector<kivoui::WindowId>(3, f.s.window));
}

TEST(TerminalSettingsInASession, AChangedMaximumGridSizeBoundsTheWaitingBlockAndTheNextOnes) {
  SKIP_WITHOUT_BASH();
  for (const auto flag : {features::Override::forced_on, features::Override::forced_off}) {
    SCOPED_TRACE(flag == features::Override::forced_on ? "flag on" : "flag off");
    FlagOverride override_flag(flag);
    SettingsSession f;
    ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped() && f.s.read().shell_ready(); }));
    // Kept so that the run with the flag off can compare against the session's own starting limit
    // instead of a fixed number.
    const std::uint64_t before = f.list_limit();
    f.with_settings([](TerminalSettings& g, auto& gc) { ASSERT_TRUE(g.set<MaximumGridSize>(150, gc)); });
    if (flag == features::Override::forced_off) {
      EXPECT_EQ(f.list_limit(), before) << "without the flag the session keeps its limit";
      continue;
    }
    EXPECT_EQ(f.list_limit(), 150u);
    // The block already waiting at the prompt, made before the change, follows it too.
    ASSERT_TRUE(f.s.run("seq 1 2000"));
    // seq prints 2000 lines, far more than the screen and 150 history rows hold together, so the
    // history is full and its size is the limit itself. A short output would pass under the limit
    // without testing it.
    EXPECT_EQ(f.history_of("seq 1 2000"), std::optional<std::uint64_t>(150));
  }
}

TEST(TerminalSettingsInASession, TheBootstrapBlockShowsWhileItsVisibilitySettingIsOn) {
  SKIP_WITHOUT_BASH();
  namespace visibility = kivo::settings::block_visibility;
  SettingsSession f;
  ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped() && f.s.read().shell_ready(); }));
  // Pairs the first block's hidden state with the height of the whole list, so the checks also see
  // whether hiding the block takes its space out of the layout.
  const auto state = [&] {
    return f.s.locked([](auto&, const model::blocks::BlockList& l) {
      return std::pair{l.blocks().front().is_hidden(), l.heights().tree().summary().height};
    });
  };
  const auto set = [&](bool show) {
    f.s.t.update([&](AppContext& cx) {
      cx.update_model(cx.get_singleton_model<visibility::BlockVisibilitySettings>(),
                      [&](visibility::BlockVisibilitySettings& g, auto& gc) {
                        ASSERT_TRUE(g.set<visibility::ShouldShowBootstrapBlock>(show, gc));
                      });
    });
  };
  const auto [hidden, height] = state();
  ASSERT_TRUE(hidden) << "the bootstrap block is hidden by default";
  set(true);
  const auto [shown_hidden, shown_height] = state();
  EXPECT_FALSE(shown_hidden);
  EXPECT_GT(shown_height, height);
  set(false);
  // Hiding the block again must give back exactly the starting height, so nothing of the shown
  // block may stay in the list's total.
  EXPECT_EQ(state(), std::pair(true, height));
}

TEST(TerminalSettingsInASession, AThemeChosenWhileItRunsRecoloursItsGridsAndInput) {
  SKIP_WITHOUT_BASH();
  using kivo::settings::theme::Theme;
  using kivo::settings::theme::ThemeKind;
  using kivo::settings::theme::ThemeSettings;
  SettingsSession f;
  // No command is run in this test, so it does not wait for shell_ready as the others do.
  ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped(); }));
  const auto view = f.s.read().view();
  const themes::ThemeRecord& light = themes::theme_for_kind(ThemeKind::builtin(ThemeKind::Kind::Light));
  const auto palette = model::grid::TerminalPalette::from_theme(light.theme, light.terminal_colors).entries();
  // The pair holds copies of the palette and the input's text colour, so a result stays valid
  // after the read ends and a later theme change cannot alter it.
  const auto shown = [&] {
    return f.s.t.app->read([&](const AppContext& cx) {
      const auto& v = cx.read_view(view);
      return std::pair(v.render_params(cx).palette, cx.read_view(v.input()).style().text);
    });
  };
  // Guards the check further down: had the session started with the light palette, finding it
  // afterwards would prove nothing.
  ASSERT_NE(shown().first, palette);
  f.s.t.update([&](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<ThemeSettings>(), [&](ThemeSettings& g, auto& gc) {
      ASSERT_TRUE(g.set<Theme>(ThemeKind::builtin(ThemeKind::Kind::Light), gc));
    });
  });
  const auto [now, input_text] = shown();
  EXPECT_EQ(now, palette);
  EXPECT_EQ(input_text, light.theme.foreground);
}

TEST(SessionEnd, AShellThatExitsAfterItsBootstrapLeavesOneMarkerAndClosesItsPane) {
  SKIP_WITHOUT_BASH();
  SettingsSession f;
  ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped() && f.s.read().shell_ready(); }));
  const auto view = f.s.read().view();
  const auto marker = [&] {
    return f.s.t.app->read([&](const AppContext& cx) { return cx.read_view(view).shell_ended_marker(); });
  };
  EXPECT_FALSE(marker());
  f.s.with_manager([](TerminalManager& m) { m.execute_command("exit"); });
  ASSERT_TRUE(f.s.run_until([&] { return marker().has_value(); }));
  f.s.locked([&](auto&, const model::blocks::BlockList& l) {
    // After every block, 2.5 lines high.
    const auto last = l.heights().last_rich_item(true, l.blocks().size());
    ASSERT_TRUE(last);
    // Blocks are numbered from 0, so an index equal to their count lies past the last one.
    EXPECT_EQ(last->first, l.blocks().size());
    EXPECT_EQ(last->second.id, *marker());
    EXPECT_DOUBLE_EQ(last->second.height, 2.5);
  });
  f.s.t.app->read([&](const AppContext& cx) {
    EXPECT_FALSE(cx.read_view(view).shell_terminated_banner());
    EXPECT_FALSE(cx.read_view(view).keeps_pane_after_exit());
  });
  // A repeated end report adds nothing.
  const auto items = f.s.locked([](auto&, const model::blocks::BlockList& l) { return l.heights().tree().summary().item_count; });
  // The shell is gone and cannot report its end again, so the event is handed straight to the
  // view. A second marker would be one more item in the height tree, which is why the item count
  // is compared.
  f.s.t.update([&](AppContext& cx) {
    cx.update_view(view, [](view::TerminalView& v, kivoui::core::ViewContext& vcx) {
      v.handle_model_event(model::terminal_event::Exit{}, vcx);
    });
  });
  EXPECT_EQ(f.s.locked([](auto&, const model::blocks::BlockList& l) { return l.heights().tree().summary().item_count; }), items);
}

}  // namespace
}  // namespace kivo::terminal::local_tty::testing
