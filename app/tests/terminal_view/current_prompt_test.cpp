// A session's current prompt: its debounce period from the user preferences (a real preference
// file), the switches it copies, and observers that hear once per burst of changes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "../../../ui/tests/captured_log.h"
#include "../../../ui/tests/test_app.h"
#include "context_chips/current_prompt.h"
#include "user_preferences/registration.h"
#include "settings/session_settings.h"
#include "support/real_shell.h"
#include "user_preferences/json_file.h"

namespace kivo::context_chips {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::testing::TestApp;
using std::chrono::milliseconds;
using terminal::model::session::Sessions;
using terminal::model::session::SessionsEvent;

// The last two cases sit on either side of 2^64. 2^64 itself does not fit 64 unsigned bits and is
// no period; 2^64 - 1 fits but exceeds what milliseconds can count, so it is clamped to the
// maximum.
TEST(PromptDebouncePeriod, OnlyUnsignedDecimalMillisecondsAreAPeriod) {
  const std::vector<std::pair<std::string_view, std::optional<milliseconds>>> cases{
      {"200", milliseconds(200)}, {"+200", milliseconds(200)},  {"0", milliseconds(0)},
      {"-200", std::nullopt},     {"+", std::nullopt},          {"-", std::nullopt},
      {"", std::nullopt},         {"20ms", std::nullopt},       {" 20", std::nullopt},
      {"abc", std::nullopt},      {"++2", std::nullopt},        {"18446744073709551616", std::nullopt},
      {"18446744073709551615", milliseconds::max()},
  };
  for (const auto& [text, period] : cases) {
    EXPECT_EQ(parse_debounce_period(text), period) << text;
  }
}

// Sets up the models a current prompt works with, over a preference file in a temporary home. home
// is declared first because store takes its path, and it is destroyed last, after the app and the
// store.
struct PromptFixture {
  test::TempHome home;
  std::shared_ptr<kivoui_extras::user_preferences::JsonFileUserPreferences> store =
      std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(home.path() / "prefs.json");
  TestApp t;
  std::optional<ModelHandle<Prompt>> prompt;
  std::optional<ModelHandle<settings::SessionSettings>> session_settings;
  std::optional<ModelHandle<Sessions>> sessions;
  std::optional<ModelHandle<int>> observer;  // counts the current prompt's notifications
  int notified = 0;

  explicit PromptFixture(std::optional<std::string> stored_period) {
    // Written before any prompt exists, so that create() finds it. With nullopt no key is written
    // at all, which is a different case from a stored empty text.
    if (stored_period) {
      EXPECT_TRUE(store->write_value(debounce_period_key, *stored_period));
    }
    // The preferences, Prompt and the session settings are in place before create() runs, since
    // the new prompt takes its period and switches from them.
    t.update([&](AppContext& cx) {
      cx.add_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>(
          [&](auto&) { return kivoui_extras::user_preferences::UserPreferencesModel{store}; });
      prompt = cx.add_singleton_model<Prompt>([](auto&) { return Prompt{true, PromptSeparator::ChevronSymbol}; });
      session_settings =
          cx.add_singleton_model<settings::SessionSettings>([](auto&) { return settings::SessionSettings{}; });
      // Nothing in these tests reads the requests, so only the first half of the channel is kept.
      sessions = cx.add_model<Sessions>([](auto&) {
        return Sessions(sync::unbounded<terminal::writeable_pty::PtyControllerRequest>().first, {});
      });
    });
  }

  ModelHandle<CurrentPrompt> create() {
    return t.update([&](AppContext& cx) {
      auto current = cx.add_model<CurrentPrompt>(
          [&](ModelContext<CurrentPrompt>& mc) { return CurrentPrompt::create(*sessions, mc); });
      // The int model exists only to carry the observation. It is attached in the same update that
      // creates the prompt, so no later change can slip past the count.
      observer = cx.add_model<int>([&](ModelContext<int>& mc) {
        mc.observe(current.id(), [this](int&, auto, auto&) { ++notified; });
        return 0;
      });
      return current;
    });
  }
  const CurrentPrompt& read(const ModelHandle<CurrentPrompt>& current) {
    // The trailing return type matters: without it the lambda would return by value. The reference
    // points into the app's model, so use it at once and do not keep it across updates.
    return t.app->read([&](const AppContext& cx) -> const CurrentPrompt& { return cx.read_model(current); });
  }
  template <class F>
  void update(const ModelHandle<CurrentPrompt>& current, F&& f) {
    t.update([&](AppContext& cx) { cx.update_model(current, std::forward<F>(f)); });
  }
  // Runs the app until the debounce period is over. Idle is also the state before any change, so
  // check for Pending first where the wait itself matters.
  void settle(const ModelHandle<CurrentPrompt>& current) {
    t.run_until([&] { return read(current).debounce_timer() == CurrentPrompt::DebounceTimer::Idle; });
  }
};

TEST(CurrentPrompt, TakesItsDebouncePeriodFromThePreferencesAndItsSwitchesFromThePrompt) {
  // Text that is no valid period falls back to 50 ms, just as an absent key does. The quotes in
  // "\"soon\"" are part of the stored text.
  const std::vector<std::pair<std::optional<std::string>, milliseconds>> cases{
      {"200", milliseconds(200)}, {"+200", milliseconds(200)}, {"-5", milliseconds(50)},
      {"\"soon\"", milliseconds(50)}, {"", milliseconds(50)}, {std::nullopt, milliseconds(50)},
  };
  for (const auto& [stored, period] : cases) {
    // Each case gets a fixture with its own home and file, so the absent case cannot see a value
    // stored by an earlier one.
    PromptFixture f(stored);
    auto current = f.create();
    EXPECT_EQ(f.read(current).debounce_period(), period) << stored.value_or("(absent)");
    EXPECT_TRUE(f.read(current).same_line_prompt_enabled());
    EXPECT_EQ(f.read(current).separator(), PromptSeparator::ChevronSymbol);
    EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Idle);
    EXPECT_TRUE(f.read(current).chip_values().empty());
  }
}

TEST(CurrentPrompt, ChangedValuesAreLoggedAndABurstNotifiesOnce) {
  kivoui::testing::captured_log();
  // Lets this logger pass messages down to debug level, so the change lines looked up below can be
  // captured.
  log::get("kivo::context_chips::current_prompt")->set_level(spdlog::level::debug);
  // A period of 30 keeps the waits short and differs from the 50 ms fallback.
  PromptFixture f("30");
  auto current = f.create();
  // Three changes to two chips in one update form the burst; they must end in a single
  // notification.
  f.update(current, [](CurrentPrompt& p, auto& cx) {
    p.set_chip_value("WorkingDirectory", "~/src", cx);
    p.set_chip_value("ShellGitBranch", "main", cx);
    p.set_chip_on_click_values("ShellGitBranch", {"main", "dev"}, cx);
  });
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Pending);
  f.settle(current);
  EXPECT_EQ(f.notified, 1);
  EXPECT_TRUE(kivoui::testing::logged("Updating prompt value of WorkingDirectory to Some(~/src)"));
  EXPECT_TRUE(kivoui::testing::logged("Updating prompt on_click value of ShellGitBranch to [main, dev]"));

  // An equal value changes nothing; the events the prompt listens to each start a new period.
  f.update(current, [](CurrentPrompt& p, auto& cx) { p.set_chip_value("WorkingDirectory", "~/src", cx); });
  // Idle right after the update, with no settling, shows that the equal value started no timer.
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Idle);
  // Three different sources emit within one update: the Prompt, the session settings and the
  // sessions.
  f.t.update([&](AppContext& cx) {
    cx.update_model(*f.prompt, [](Prompt&, ModelContext<Prompt>& mc) { mc.emit(PromptChanged{}); });
    cx.update_model(*f.session_settings, [](settings::SessionSettings&, auto& mc) {
      mc.emit(settings::SessionSettingsChangedEvent{4});
    });
    cx.update_model(*f.sessions, [](Sessions&, auto& mc) {
      mc.emit(SessionsEvent{terminal::model::session::sessions_event::PendingSessionStarted{}});
    });
  });
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Pending);
  f.settle(current);
  // The count goes from 1 to 2, not to 4: the three events share one notification, and the equal
  // value before them added none.
  EXPECT_EQ(f.notified, 2);
}

}  // namespace
}  // namespace kivo::context_chips
