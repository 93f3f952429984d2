// The prompt drawn as chip views over a real current prompt: when the views are made again and
// when they are kept, the branch chip's menu and its keys, and the text each chip draws.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "appearance/terminal_font.h"
#include "context_chips/prompt_display.h"
#include "settings/session_settings.h"
#include "settings/store.h"
#include "support/settings_store.h"
#include "support/real_shell.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::context_chips {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;

// Runs the prompt display in a test window and checks its chip views, its branch menu and the text
// drawn. A test changes the CurrentPrompt model through the fixture's update(), which waits for
// the debounce to end, and then reads the views made from it. Clicks and keys go in through act(),
// and the events that come back are kept in arrival order in one Events model, so tests find them
// by index. The read helpers give references into the running app, so tests fetch them again after
// a change. The separator test needs no window and calls a static function.
struct Events {
  std::vector<DisplayChipEvent> display;
  std::vector<DisplayMenuEvent> menu;
};

struct DisplayFixture {
  test::TempHome home;
  // Members are initialised in the order they are declared, so home must stand above this line for
  // its path to exist. They are destroyed in reverse, so the app goes before the store and the
  // folder.
  std::shared_ptr<kivoui_extras::user_preferences::JsonFileUserPreferences> store =
      std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(home.path() / "prefs.json");
  kivoui::testing::TestApp t;
  // Optional because the handles come into being inside the update callback in the constructor
  // body, after the members have been initialised.
  std::optional<ModelHandle<CurrentPrompt>> current;
  std::optional<ViewHandle<PromptDisplay>> display;
  std::optional<ModelHandle<Events>> events;
  kivoui::WindowId window{};

  // The order of the steps follows what each one takes: the view is given the handle of the
  // current prompt, and the Events model needs the id of the view to subscribe. Prompt is built
  // straight from the arguments, so the chips under test don't depend on the preference file.
  explicit DisplayFixture(std::vector<ContextChipKind> chips, bool same_line = false,
                          PromptSeparator separator = PromptSeparator::None) {
    t.update([&](AppContext& cx) {
      test_support::install_settings_store(cx, store);
      cx.add_singleton_model<Prompt>([&](auto&) { return Prompt{same_line, separator, chips}; });
      cx.add_singleton_model<settings::SessionSettings>([](auto&) { return settings::SessionSettings{}; });
      DisplayChip::register_actions(cx);
      current = cx.add_model<CurrentPrompt>(
          [](ModelContext<CurrentPrompt>& mc) { return CurrentPrompt::create(std::nullopt, mc); });
      ChipStyle style;
      style.font_family = style.menu.font_family = appearance::bundled_font_family(cx);
      auto [w, view] = cx.add_window<PromptDisplay>(
          {}, [&](ViewContext& vcx) { return PromptDisplay(*current, style, vcx); });
      window = w;
      display = view;
      events = cx.add_model<Events>([&](ModelContext<Events>& mc) {
        // Subscribing takes a model handle, so one is made from the view's id and the app's
        // reference counts. Only the inner chip event is kept.
        mc.subscribe<PromptDisplayEvent>(ModelHandle<PromptDisplay>::create(cx.ref_counts(), view.id()),
                                         [](Events& e, const PromptDisplayEvent& event, auto&) { e.display.push_back(event.event); });
        return Events{};
      });
    });
    // An empty context is set through update(), so the constructor returns with the debounce timer
    // idle and the first test step starts from a settled prompt.
    update([](CurrentPrompt& p, auto& cx) { p.set_prompt_context(PromptContext{}, cx); });
  }

  // Changes the current prompt, waits until its debounce timer is idle, then lets the remaining
  // work run out. Without both waits a test could read views that don't yet show the change.
  // Several setters in one callback count as one change for the tests that compare rebuilds().
  template <class F>
  void update(F&& f) {
    t.update([&](AppContext& cx) { cx.update_model(*current, std::forward<F>(f)); });
    t.run_until([&] {
      return t.app->read([&](const AppContext& cx) {
        return cx.read_model(*current).debounce_timer() == CurrentPrompt::DebounceTimer::Idle;
      });
    });
    t.app->run_until_idle();
  }
  const PromptDisplay& read() {
    return t.app->read([&](const AppContext& cx) -> const PromptDisplay& { return cx.read_view(*display); });
  }
  // The index is a place among the chips now shown, not among the configured ones, and at() throws
  // if it is too large. For example, with no value for the first configured chip, index 0 is the
  // second one.
  const DisplayChip& chip_view(std::size_t i) {
    auto handle = read().chip_views().at(i);
    return t.app->read([&](const AppContext& cx) -> const DisplayChip& { return cx.read_view(handle); });
  }
  // The chip must have a menu, since the optional is dereferenced unchecked. The working directory
  // chip has none.
  const DisplayMenu& menu_of(std::size_t i) {
    auto handle = *chip_view(i).menu();
    return t.app->read([&](const AppContext& cx) -> const DisplayMenu& { return cx.read_view(handle); });
  }
  const Events& recorded() {
    return t.app->read([&](const AppContext& cx) -> const Events& { return cx.read_model(*events); });
  }
  // Sends the action to one view by its id and lets the app go idle, so the events it causes are
  // in recorded() when this returns.
  template <class A>
  void act(kivoui::EntityId view, const A& action) {
    t.update([&](AppContext& cx) { cx.dispatch_action(window, view, action); });
    t.app->run_until_idle();
  }
};

const ContextChipKind pwd = chip(ChipKind::WorkingDirectory);
const ContextChipKind branch = chip(ChipKind::ShellGitBranch);

TEST(PromptDisplay, ChipViewsAreMadeAgainOnlyWhenTheShownChipsChange) {
  DisplayFixture f({pwd, branch, chip(ChipKind::GitDirtyFiles)});
  EXPECT_TRUE(f.read().chip_views().empty()) << "no chip has a value yet";
  f.update([](CurrentPrompt& p, auto& cx) {
    p.set_chip_value(pwd, "~/src", cx);
    p.set_chip_value(branch, "main", cx);
    // The star marks the current branch. It is stripped from the value, which is why the chip's
    // first on-click value is read back as "main".
    p.set_chip_on_click_values(branch, std::vector<std::string>{"* main"}, cx);
  });
  ASSERT_EQ(f.read().chip_views().size(), 2u) << "the dirty-files chip has no value";
  EXPECT_EQ(f.chip_view(0).value_text(), "~/src");
  EXPECT_EQ(f.chip_view(1).first_on_click_value(), "main");
  // The dirty-files chip is configured after the branch but has no view, so it doesn't count as
  // the next chip.
  EXPECT_EQ(f.chip_view(1).next_kind(), std::nullopt);
  const auto built = f.read().rebuilds();

  // A branch made without switching: the views stay, and the menu offers the new branch.
  f.update([](CurrentPrompt& p, auto& cx) {
    p.set_chip_on_click_values(branch, std::vector<std::string>{"  feat", "* main"}, cx);
  });
  EXPECT_EQ(f.read().rebuilds(), built);
  // The current branch is put first whatever its place in the input: "  feat", "* main" becomes
  // main, feat. The first on-click value is therefore still "main", and that is why the views
  // could be kept.
  EXPECT_EQ(f.menu_of(1).items(), (std::vector<std::string>{"main", "feat"}));

  struct Change {
    const char* what;
    std::function<void(CurrentPrompt&, ModelContext<CurrentPrompt>&)> apply;
    std::size_t views;
  };
  // The changes build on one another in a single fixture, so their order matters. The view counts
  // run 2, 2, 3, 2: the dirty-files chip joins in the third step, and the directory chip leaves in
  // the fourth.
  const std::vector<Change> changes{
      {"a value's text", [](auto& p, auto& cx) { p.set_chip_value(pwd, "~/src/kivo", cx); }, 2},
      {"the first on-click value", [](auto& p, auto& cx) { p.set_chip_on_click_values(branch, std::vector<std::string>{"* feat"}, cx); }, 2},
      {"a chip gaining a value", [](auto& p, auto& cx) { p.set_chip_value(chip(ChipKind::GitDirtyFiles), "3", cx); }, 3},
      {"a chip losing its value", [](auto& p, auto& cx) { p.set_chip_value(pwd, std::nullopt, cx); }, 2},
  };
  for (const auto& change : changes) {
    // The count is taken afresh for each change, so a change must cause exactly one rebuild,
    // neither none nor two.
    const auto before = f.read().rebuilds();
    f.update(change.apply);
    EXPECT_EQ(f.read().rebuilds(), before + 1) << change.what;
    EXPECT_EQ(f.read().chip_views().size(), change.views) << change.what;
  }
}

TEST(PromptDisplay, TheBranchMenuOpensClosesAndHandsOverThePickedBranch) {
  DisplayFixture f({pwd, branch});
  f.update([](CurrentPrompt& p, auto& cx) {
    p.set_chip_value(pwd, "~/src", cx);
    p.set_chip_value(branch, "main", cx);
    p.set_chip_on_click_values(branch, std::vector<std::string>{"* main", "feat", "fix"}, cx);
  });
  ASSERT_EQ(f.read().chip_views().size(), 2u);
  const auto pwd_view = f.read().chip_views()[0].id();
  const auto branch_view = f.read().chip_views()[1].id();
  EXPECT_FALSE(f.chip_view(0).menu().has_value());

  // Only the branch chip has a menu to toggle.
  f.act(pwd_view, DisplayChipAction{});
  EXPECT_TRUE(f.recorded().display.empty());
  f.act(branch_view, DisplayChipAction{});
  f.act(branch_view, DisplayChipAction{});
  // Both toggles come from the branch chip, as the earlier action on the directory chip left the
  // list empty. Later checks count on from these two events.
  ASSERT_EQ(f.recorded().display.size(), 2u);
  EXPECT_TRUE(std::get<chip_event::MenuToggled>(f.recorded().display[0]).open);
  EXPECT_FALSE(std::get<chip_event::MenuToggled>(f.recorded().display[1]).open);

  // Keys walk round the list; Enter picks and closes the menu.
  f.act(branch_view, DisplayChipAction{});
  // This id is used again after the menu has been closed and reopened, which works because nothing
  // in between rebuilds the chip views.
  const auto menu = f.chip_view(1).menu()->id();
  using K = DisplayMenuAction::Kind;
  f.act(menu, DisplayMenuAction(K::Up));
  EXPECT_EQ(f.menu_of(1).selected(), 2u) << "Up on the first row wraps to the last";
  f.act(menu, DisplayMenuAction(K::Down));
  EXPECT_EQ(f.menu_of(1).selected(), 0u) << "Down on the last row wraps to the first";
  // From row 0 this goes to row 1, "feat", the value that Confirm then hands over.
  f.act(menu, DisplayMenuAction(K::Down));
  f.act(menu, DisplayMenuAction(K::Confirm));
  const auto& events = f.recorded().display;
  // The five are open, close, open, close, chosen. Confirm reports the closing before the pick, so
  // a listener sees the menu shut when the value arrives.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_FALSE(std::get<chip_event::MenuToggled>(events[3]).open);
  EXPECT_EQ(std::get<chip_event::Chosen>(events[4]).value, "feat");
  EXPECT_FALSE(f.chip_view(1).menu_open());

  // A click past the rows picks nothing; a dismissal closes without a pick.
  f.act(branch_view, DisplayChipAction{});
  // The rows are 0 to 2, so 3 is the first index past the end. The sixth event is the reopening
  // just above; this action adds none and the menu stays open for the dismissal.
  f.act(menu, DisplayMenuAction(K::Choose, 3));
  EXPECT_EQ(f.recorded().display.size(), 6u);
  f.act(menu, DisplayMenuAction(K::Dismiss));
  ASSERT_EQ(f.recorded().display.size(), 7u);
  EXPECT_FALSE(std::get<chip_event::MenuToggled>(f.recorded().display[6]).open);
}

// The branch has a value but no on-click values, so its chip has a menu with no rows. There is no
// last row to wrap to: the selection must stay 0, and Confirm must send neither a closing nor a
// pick.
TEST(PromptDisplay, AnEmptyMenuIgnoresItsKeys) {
  DisplayFixture f({branch});
  f.update([](CurrentPrompt& p, auto& cx) { p.set_chip_value(branch, "main", cx); });
  ASSERT_EQ(f.read().chip_views().size(), 1u);
  const auto menu = f.chip_view(0).menu()->id();
  using K = DisplayMenuAction::Kind;
  for (const auto kind : {K::Up, K::Down, K::Confirm}) f.act(menu, DisplayMenuAction(kind));
  EXPECT_EQ(f.menu_of(0).selected(), 0u);
  EXPECT_TRUE(f.recorded().display.empty());
}

TEST(DisplayChip, EachChipDrawsItsTextAndTheSpaceBeforeTheNext) {
  DisplayFixture f({chip(ChipKind::SvnBranch), chip(ChipKind::SvnDirtyItems), pwd, branch, chip(ChipKind::GitDirtyFiles)});
  f.update([](CurrentPrompt& p, auto& cx) {
    p.set_chip_value(chip(ChipKind::SvnBranch), "trunk", cx);
    p.set_chip_value(chip(ChipKind::SvnDirtyItems), "1", cx);
    p.set_chip_value(pwd, "~", cx);
    p.set_chip_value(branch, "main", cx);
    p.set_chip_value(chip(ChipKind::GitDirtyFiles), "2", cx);
  });
  ASSERT_EQ(f.read().chip_views().size(), 5u);
  // Joined, these read "svn:(trunk)±1 ~ git:(main)±2". A branch chip leaves out the space when its
  // own dirty count follows, and the last chip has nothing after it to be parted from.
  const std::vector<std::string> texts{"svn:(trunk)", "\u00B11 ", "~ ", "git:(main)", "\u00B12"};
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(line_text(f.chip_view(i).line()), texts[i]) << i;
}

TEST(PromptDisplay, ASameLinePromptEndsWithItsSeparator) {
  // The last case has a separator set but the prompt on its own line, and there the separator
  // isn't drawn.
  const std::vector<std::tuple<bool, PromptSeparator, std::string>> cases{
      {true, PromptSeparator::DollarSign, " $"}, {true, PromptSeparator::PercentSign, " %"},
      {true, PromptSeparator::ChevronSymbol, " >"}, {true, PromptSeparator::None, ""},
      {false, PromptSeparator::DollarSign, ""},
  };
  for (const auto& [same_line, separator, text] : cases) {
    EXPECT_EQ(PromptDisplay::separator_text_for(same_line, separator), text);
  }
}

}  // namespace
}  // namespace kivo::context_chips
