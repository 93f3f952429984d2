// A session's current prompt: its debounce period from the user preferences (a real preference
// file), the switches it copies, observers that hear once per burst of changes, and its chips
// computed for real with bash in a temporary git repository.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "../../../ui/tests/captured_log.h"
#include "../../../ui/tests/test_app.h"
#include "context_chips/current_prompt.h"
#include "support/settings_store.h"
#include "user_preferences/registration.h"
#include "settings/session_settings.h"
#include "git_repo.h"
#include "context_chips/prompt_snapshot.h"
#include "context_chips/prompt_line.h"
#include "user_preferences/json_file.h"
#include "settings/store.h"

namespace kivo::context_chips {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::testing::TestApp;
using std::chrono::milliseconds;
using terminal::model::session::Sessions;
using terminal::model::session::SessionsEvent;
namespace fs = std::filesystem;

TEST(PromptDebouncePeriod, OnlyUnsignedDecimalMillisecondsAreAPeriod) {
  // One leading plus is accepted, but no sign alone, unit or space. 18446744073709551616 is 2^64
  // and overflows, so it is no period at all; one less still fits an unsigned 64-bit number but
  // not the signed count of milliseconds, so it is held at the maximum.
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

// Sets up an app with the settings and models a CurrentPrompt needs. The order of the members
// matters: the store's path comes from home, and the model handles are declared after the app so
// that they are destroyed before it.
struct PromptFixture {
  test::TempHome home;
  std::shared_ptr<kivoui_extras::user_preferences::JsonFileUserPreferences> store =
      std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(home.path() / "prefs.json");
  TestApp t;
  std::optional<ModelHandle<Prompt>> prompt;
  std::optional<ModelHandle<settings::SessionSettings>> session_settings;
  std::optional<ModelHandle<Sessions>> sessions;
  // The number it holds is not used; the model exists to own the subscription made in create.
  std::optional<ModelHandle<int>> observer;  // counts the current prompt's notifications
  int notified = 0;

  std::vector<ContextChipKind> chips;

  // An absent period leaves the key out of the file, which is a different case from storing an
  // empty string.
  explicit PromptFixture(std::optional<std::string> stored_period, std::vector<ContextChipKind> configured = {})
      : chips(std::move(configured)) {
    if (stored_period) {
      // Written before any CurrentPrompt exists, so that the stored period is there when create
      // makes one.
      EXPECT_TRUE(store->write_value(debounce_period_key, *stored_period));
    }
    t.update([&](AppContext& cx) {
      test_support::install_settings_store(cx, store);
      // Same-line prompt on, with the chevron as separator: the values the tests later expect to
      // find copied or drawn.
      prompt = cx.add_singleton_model<Prompt>([this](auto&) { return Prompt{true, PromptSeparator::ChevronSymbol, chips}; });
      session_settings =
          cx.add_singleton_model<settings::SessionSettings>([](auto&) { return settings::SessionSettings{}; });
      sessions = cx.add_model<Sessions>([](auto&) {
        // Only the first half of the channel is kept and the other goes with the temporary, so
        // nothing here reads these requests.
        return Sessions(sync::unbounded<terminal::writeable_pty::PtyControllerRequest>().first, {});
      });
    });
  }

  // Makes the prompt under test and starts counting its notifications. The observer captures this,
  // so the fixture must stay where it is.
  ModelHandle<CurrentPrompt> create() {
    return t.update([&](AppContext& cx) {
      auto current = cx.add_model<CurrentPrompt>(
          [&](ModelContext<CurrentPrompt>& mc) { return CurrentPrompt::create(*sessions, mc); });
      // The prompt's own observer, which is where a view redraws.
      observer = cx.add_model<int>([&](ModelContext<int>& mc) {
        mc.observe(current.id(), [this](int&, auto, auto&) { ++notified; });
        return 0;
      });
      return current;
    });
  }
  const CurrentPrompt& read(const ModelHandle<CurrentPrompt>& current) {
    // The lambda's return type has to be spelled out: deduced, it would be a copy, and the
    // reference handed back would dangle.
    return t.app->read([&](const AppContext& cx) -> const CurrentPrompt& { return cx.read_model(current); });
  }
  template <class F>
  void update(const ModelHandle<CurrentPrompt>& current, F&& f) {
    t.update([&](AppContext& cx) { cx.update_model(current, std::forward<F>(f)); });
  }
  // Runs the app until no debounce period is pending. It is already satisfied when none has
  // started, so a test that expects one checks for Pending first.
  void settle(const ModelHandle<CurrentPrompt>& current) {
    t.run_until([&] { return read(current).debounce_timer() == CurrentPrompt::DebounceTimer::Idle; });
  }
};

TEST(CurrentPrompt, TakesItsDebouncePeriodFromThePreferencesAndItsSwitchesFromThePrompt) {
  // What can't be read as a period, whether negative, text, empty or absent, gives the default of
  // 50 ms.
  const std::vector<std::pair<std::optional<std::string>, milliseconds>> cases{
      {"200", milliseconds(200)}, {"+200", milliseconds(200)}, {"-5", milliseconds(50)},
      {"\"soon\"", milliseconds(50)}, {"", milliseconds(50)}, {std::nullopt, milliseconds(50)},
  };
  for (const auto& [stored, period] : cases) {
    // A new fixture for each case, because the period has to be in the preferences before the
    // prompt is created.
    PromptFixture f(stored);
    auto current = f.create();
    EXPECT_EQ(f.read(current).debounce_period(), period) << stored.value_or("(absent)");
    EXPECT_TRUE(f.read(current).same_line_prompt_enabled());
    EXPECT_EQ(f.read(current).separator(), PromptSeparator::ChevronSymbol);
    EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Idle);
    // Creating the prompt computes nothing; there are no chips until it is given a context.
    EXPECT_TRUE(f.read(current).chip_states().empty());
  }
}

TEST(CurrentPrompt, ChangedValuesAreLoggedAndABurstNotifiesOnce) {
  kivoui::testing::captured_log();
  // The messages looked for below are logged at debug level, which the logger has to let through.
  log::get("kivo::context_chips::current_prompt")->set_level(spdlog::level::debug);
  PromptFixture f("30", {chip(ChipKind::WorkingDirectory), chip(ChipKind::ShellGitBranch)});
  auto current = f.create();
  // Four changes in one update fall within a single 30 ms period, so the observer should hear of
  // them once.
  f.update(current, [](CurrentPrompt& p, auto& cx) {
    p.set_prompt_context(PromptContext{}, cx);
    p.set_chip_value(chip(ChipKind::WorkingDirectory), "~/src", cx);
    p.set_chip_value(chip(ChipKind::ShellGitBranch), "main", cx);
    // The log shows the list as given, star included, while the state below holds the cleaned
    // names.
    p.set_chip_on_click_values(chip(ChipKind::ShellGitBranch), std::vector<std::string>{"* main", "dev"}, cx);
  });
  // Nothing has run the app's timers since the update, so the period must still be open here.
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Pending);
  f.settle(current);
  EXPECT_EQ(f.notified, 1);
  EXPECT_TRUE(kivoui::testing::logged("Updating prompt value of WorkingDirectory to Some(\"~/src\")"));
  EXPECT_TRUE(kivoui::testing::logged("Updating prompt on_click value of ShellGitBranch to Some([\"* main\", \"dev\"])"));
  EXPECT_EQ(*f.read(current).state(chip(ChipKind::ShellGitBranch))->on_click_values,
            (std::vector<std::string>{"main", "dev"}));

  // An equal value changes nothing; a new saved prompt starts a new period.
  f.update(current, [](CurrentPrompt& p, auto& cx) { p.set_chip_value(chip(ChipKind::WorkingDirectory), "~/src", cx); });
  // Had the equal value counted as a change, a period would be pending now.
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Idle);
  f.t.update([&](AppContext& cx) {
    cx.update_model(*f.session_settings, [](settings::SessionSettings&, auto& mc) {
      // The event is emitted by hand with no setting changed, so the event alone must start the
      // new period.
      mc.emit(settings::SessionSettingsChangedEvent{4});
    });
  });
  EXPECT_EQ(f.read(current).debounce_timer(), CurrentPrompt::DebounceTimer::Pending);
  f.settle(current);
  // One more than before: the repeated value added no notification and the event added one.
  EXPECT_EQ(f.notified, 2);
}

TEST(CurrentPrompt, CachedValuesAreDroppedOnlyWhenThePromptsSessionChanges) {
  struct Case {
    std::optional<std::uint64_t> before, after;
    bool kept;
  };
  // Two prompts share their values only if their session ids are equal, and having no id twice
  // counts as equal. Gaining an id or losing one drops the values just as 7 to 5 does.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true}, {7, 7, true}, {7, 5, false}, {7, std::nullopt, false}, {std::nullopt, 7, false},
  };
  for (const auto& c : cases) {
    // An absent id is shown as 0 in the trace.
    SCOPED_TRACE(testing::Message() << c.before.value_or(0) << " -> " << c.after.value_or(0));
    PromptFixture f("0", {chip(ChipKind::WorkingDirectory)});
    auto current = f.create();
    const auto prompt = [](std::optional<std::uint64_t> session) {
      PromptContext context;
      context.session_id = session;
      return context;
    };
    // The first context has to be in place before the value is set, so that the value belongs to
    // the "before" session.
    f.update(current, [&](CurrentPrompt& p, auto& cx) { p.set_prompt_context(prompt(c.before), cx); });
    // With PS1 honoured nothing is recomputed, so what the next prompt leaves is what it kept.
    f.t.update([&](AppContext& cx) {
      cx.update_model(*f.session_settings, [](settings::SessionSettings& s, auto& mc) {
        ASSERT_TRUE(s.set<settings::HonorPS1>(true, mc));
      });
    });
    f.update(current, [&](CurrentPrompt& p, auto& cx) {
      // The value is set under the old session and the new context follows at once, so only the
      // change of context can remove it.
      p.set_chip_value(chip(ChipKind::WorkingDirectory), "~/src", cx);
      p.set_prompt_context(prompt(c.after), cx);
    });
    const auto* state = f.read(current).state(chip(ChipKind::WorkingDirectory));
    // The chip's state outlives the change in every case; only the value in it may go.
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->value.has_value(), c.kept);
  }
}

TEST(CurrentPrompt, ItsLineEndsASameLinePromptWithTheSeparator) {
  // No chip has a value at first, and the context set below has no session, so the test puts in
  // the values itself.
  PromptFixture f("0", {chip(ChipKind::WorkingDirectory), chip(ChipKind::ShellGitBranch), chip(ChipKind::GitDirtyFiles)});
  auto current = f.create();
  terminal::model::grid::TerminalColors theme;
  // The red part differs for each index, so runs drawn in different theme colours can be told
  // apart; the largest is 20 * 7 = 140, which fits a byte.
  for (std::uint8_t i = 0; i < 8; ++i) theme.normal[i] = {static_cast<std::uint8_t>(20 * i), 1, 2, 255};
  const PromptColors colors = PromptColors::from_theme(theme);
  // Builds the line afresh from the models on each call, so it can be compared before and after
  // the chips get values.
  const auto line = [&] {
    return f.t.app->read([&](const AppContext& cx) {
      return prompt_line(cx.read_model(current), cx.read_model(*f.prompt), colors);
    });
  };
  // Same line with the chevron (the fixture's prompt): an empty prompt shows only the separator.
  f.update(current, [](CurrentPrompt& p, auto& cx) { p.set_prompt_context(PromptContext{}, cx); });
  EXPECT_EQ(line_text(line()), " >");
  f.update(current, [](CurrentPrompt& p, auto& cx) {
    p.set_chip_value(chip(ChipKind::WorkingDirectory), "~/src", cx);
    p.set_chip_value(chip(ChipKind::ShellGitBranch), "main", cx);
    p.set_chip_value(chip(ChipKind::GitDirtyFiles), "2", cx);
  });
  const PromptLine drawn = line();
  // The count sits right against the branch, with no space, as in the joined text of the chips.
  EXPECT_EQ(line_text(drawn), "~/src git:(main)\u00B12 >");
  ASSERT_GE(drawn.size(), 2u);
  // The space between two chips is a run of its own, here in the directory's colour and weight.
  EXPECT_EQ(drawn[1], (PromptRun{" ", colors.input_prompt_pwd, kivoui::fonts::Weight::Bold}));
  // The separator's leading space is part of its run, so no extra space run comes before it.
  EXPECT_EQ(drawn.back(), (PromptRun{" >", colors.input_prompt_separator, kivoui::fonts::Weight::Normal}));
}

// ---- Chips computed for real ----------------------------------------------------------------

struct RealChips : testing::Test {
  // A skip in SetUp keeps the test body from running, so the bodies can take git and bash for
  // granted.
  void SetUp() override {
    if (!test::have_git()) GTEST_SKIP() << "git is not installed";
    if (!test::installed_shell(terminal::ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  }
  test::TempHome home;
  test::GitRepo repo{home.path() / "repo"};

  // Describes a local bash session, number 7, standing in the repository. The branch is what the
  // shell is said to have reported, so a test can pass one that git would not give.
  PromptContext context(std::optional<std::string> reported_branch = "main") const {
    ChipSession session;
    session.shell = ShellType::Bash;
    // The temporary home is recorded as the session's home, which is why the repository shows as
    // "~/repo".
    session.record = ChipSessionRecord{"alice", "box", false, home.path().string()};
    session.environment["HOME"] = home.path().string();
    // With HOME above, keeps the machine's and the user's git settings out of the chip commands.
    session.environment["GIT_CONFIG_NOSYSTEM"] = "1";
    // A kubectl of the session's own, first on its PATH.
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    // Answers "prod" to any arguments, so the Kubernetes chip needs no cluster. The temporary
    // stream is closed before the file is made executable.
    std::ofstream(bin / "kubectl") << "#!/bin/sh\necho prod\n";
    fs::permissions(bin / "kubectl", fs::perms::owner_all);
    session.path = bin.string() + ":/usr/bin:/bin";
    return PromptContext{7, repo.path().string(), std::move(reported_branch), std::nullopt, std::nullopt, session};
  }
  // A chip with no state and a state with no value both come back as nullopt, so a test that must
  // tell them apart reads the state itself.
  static std::optional<std::string> value(PromptFixture& f, const ModelHandle<CurrentPrompt>& current, ChipKind kind) {
    const auto* state = f.read(current).state(chip(kind));
    return state ? state->value : std::nullopt;
  }
};

TEST_F(RealChips, ANewPromptShowsTheDirectoryBranchAndDirtyCount) {
  PromptFixture f("0", Prompt::default_chips(true, false));
  auto current = f.create();
  // The files and the second branch have to exist before the context is set, because that is what
  // starts the commands.
  for (const char* name : {"a", "b", "c"}) repo.touch(name);
  repo.git("branch feat");
  f.update(current, [&](CurrentPrompt& p, auto& cx) { p.set_prompt_context(context(), cx); });
  // The branch the shell reported shows at once; the count comes from git.
  EXPECT_EQ(value(f, current, ChipKind::ShellGitBranch), "main");
  // The count and the branch list come from separate commands that can finish in either order, so
  // each has its own wait.
  f.t.run_until([&] { return value(f, current, ChipKind::GitDirtyFiles).has_value(); });
  EXPECT_EQ(value(f, current, ChipKind::GitDirtyFiles), "3");
  f.t.run_until([&] { return f.read(current).state(chip(ChipKind::ShellGitBranch))->on_click_values.has_value(); });
  EXPECT_EQ(*f.read(current).state(chip(ChipKind::ShellGitBranch))->on_click_values,
            (std::vector<std::string>{"main", "feat"}));
  const Prompt& configuration = f.t.app->read([&](const AppContext& cx) -> const Prompt& { return cx.read_model(*f.prompt); });
  EXPECT_EQ(f.read(current).prompt_text(configuration), "~/repo git:(main)±3");

  // Kubernetes shows only while a Kubernetes tool is typed, and its command waits until then.
  EXPECT_EQ(f.read(current).commands_started(), 2u);
  EXPECT_EQ(value(f, current, ChipKind::KubernetesContext), std::nullopt);
  f.update(current, [](CurrentPrompt& p, auto& cx) { p.set_typed_command("kubectl get pods", cx); });
  // Visible at once, before its command has answered; the value is waited for next.
  EXPECT_TRUE(f.read(current).state(chip(ChipKind::KubernetesContext))->visible);
  f.t.run_until([&] { return value(f, current, ChipKind::KubernetesContext).has_value(); });
  EXPECT_EQ(f.read(current).prompt_text(configuration), "~/repo git:(main)\u00B13 \u2388 prod");
  const PromptSnapshot snapshot = f.t.app->read(
      [&](const AppContext& cx) { return PromptSnapshot::from_current_prompt(cx.read_model(current), configuration); });
  // The snapshot takes the value the command gave, not just the chips' text.
  EXPECT_EQ(snapshot.chip_value(chip(ChipKind::KubernetesContext)), "prod");
  f.update(current, [](CurrentPrompt& p, auto& cx) { p.set_typed_command("git status", cx); });
  // Typing another command hides the chip straight away, with no wait in between.
  EXPECT_EQ(f.read(current).prompt_text(configuration), "~/repo git:(main)±3");
}

TEST_F(RealChips, ARemoteSessionRunsNoLocalCommand) {
  PromptFixture f("0", Prompt::default_chips(true, false));
  auto current = f.create();
  PromptContext remote = context();
  // The context differs from a local one only in this flag, so the flag alone must hold the
  // commands back: run here, they would describe this machine and not the remote one.
  remote.session->record.remote = true;
  f.update(current, [&](CurrentPrompt& p, auto& cx) { p.set_prompt_context(remote, cx); });
  EXPECT_EQ(f.read(current).commands_started(), 0u);
  // Login and branch need no command: they come from the session record and from what the shell
  // reported.
  EXPECT_EQ(value(f, current, ChipKind::RemoteLogin), "alice@box");
  EXPECT_EQ(value(f, current, ChipKind::ShellGitBranch), "main");
}

TEST_F(RealChips, OnlyTheLatestPromptsResultsAreKept) {
  PromptFixture f("0", {chip(ChipKind::GitDirtyFiles)});
  auto current = f.create();
  const fs::path other = home.path() / "other";
  test::GitRepo second(other);
  // One changed file here against two in the first repository, so the number tells whose result
  // was kept.
  second.touch("x");
  for (const char* name : {"a", "b"}) repo.touch(name);
  // Both contexts are set in one update, so the first command's result can't be taken in before
  // the second prompt replaces it.
  f.update(current, [&](CurrentPrompt& p, auto& cx) {
    p.set_prompt_context(context(), cx);
    PromptContext next = context();
    next.working_directory = other.string();
    p.set_prompt_context(next, cx);
  });
  f.t.run_until([&] { return value(f, current, ChipKind::GitDirtyFiles).has_value(); });
  // Long enough for the first command's result to have come back, were it kept.
  f.t.run_until([] { return false; });
  EXPECT_EQ(value(f, current, ChipKind::GitDirtyFiles), "1");
  // Both commands did start, so the first result was discarded, not avoided.
  EXPECT_EQ(f.read(current).commands_started(), 2u);
}

TEST_F(RealChips, WithThePs1HonouredNothingRunsUntilItIsOffAgain) {
  kivoui::testing::captured_log();
  log::get("kivo::context_chips::current_prompt")->set_level(spdlog::level::debug);
  PromptFixture f("0", Prompt::default_chips(true, false));
  // Set before the prompt is created, so that it meets the setting from its very first context.
  f.t.update([&](AppContext& cx) {
    cx.update_model(*f.session_settings, [](settings::SessionSettings& s, auto& mc) {
      ASSERT_TRUE(s.set<settings::HonorPS1>(true, mc));
    });
  });
  auto current = f.create();
  f.update(current, [&](CurrentPrompt& p, auto& cx) { p.set_prompt_context(context(), cx); });
  // The context is accepted, but it starts no command and makes no chip state.
  EXPECT_TRUE(kivoui::testing::logged("Context chips are not in use, won't run"));
  EXPECT_EQ(f.read(current).commands_started(), 0u);
  EXPECT_TRUE(f.read(current).chip_states().empty());
  // No new context is given here: turning the setting off must make the prompt compute its chips
  // from the one it already has.
  f.t.update([&](AppContext& cx) {
    cx.update_model(*f.session_settings, [](settings::SessionSettings& s, auto& mc) {
      ASSERT_TRUE(s.set<settings::HonorPS1>(false, mc));
    });
  });
  // Read without waiting, since the directory needs no command; the commands have only been
  // started by now.
  EXPECT_EQ(value(f, current, ChipKind::WorkingDirectory), "~/repo");
  EXPECT_GT(f.read(current).commands_started(), 0u);
}

TEST_F(RealChips, ThePeriodicBranchChipAsksGitAndTheTimeChipRefreshesEverySecond) {
  // Declared before the fixture, so it is in place when the prompt sets its timers and outlasts
  // them. Time moves for them only when the test advances it.
  kivoui::testing::ManualClock clock;
  PromptFixture f("0", {chip(ChipKind::ShellGitBranch), chip(ChipKind::Time24)});
  auto current = f.create();
  // The shell reported a stale branch; git's own answer replaces it on the timer.
  f.update(current, [&](CurrentPrompt& p, auto& cx) { p.set_prompt_context(context("stale"), cx); });
  EXPECT_EQ(value(f, current, ChipKind::ShellGitBranch), "stale");
  EXPECT_TRUE(value(f, current, ChipKind::Time24).has_value());
  // Kept as a baseline because the chip has already been computed once, when the context was set.
  const auto runs_before = f.read(current).state(chip(ChipKind::Time24))->timer_generation;
  clock.advance(std::chrono::seconds(1));
  f.t.run_until([&] { return f.read(current).state(chip(ChipKind::Time24))->timer_generation > runs_before; });
  // Exactly one more: a second that passes gives one refresh, not several.
  EXPECT_EQ(f.read(current).state(chip(ChipKind::Time24))->timer_generation, runs_before + 1);
  // 30 seconds is the branch chip's own interval, so this step is enough for its timer to come due
  // and ask git.
  clock.advance(std::chrono::seconds(30));
  f.t.run_until([&] { return value(f, current, ChipKind::ShellGitBranch) == "main"; });
  EXPECT_EQ(value(f, current, ChipKind::ShellGitBranch), "main");
}

}  // namespace
}  // namespace kivo::context_chips
