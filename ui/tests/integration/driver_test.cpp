/*
 * Runs scripted steps against a test application and checks how each run ends, by outcome, quit
 * request or exit code. The fixture opens a window whose button counts releases in a counter
 * shared with the test, and its run method hands steps to a driver and pumps the application until
 * the driver reports an outcome. Runs that should end the process are plain functions, which the
 * death test executes in child processes. The last test covers the removal of environment
 * variables and of a directory after a run.
 */
#include "integration/driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "elements/event_handler.h"
#include "elements/rect.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "log.h"
#include "test_app.h"

namespace kivoui::integration {
namespace {

using namespace std::chrono_literals;

// A window with one 100 x 40 button saved as "button"; clicks are counted.
struct Clicks {
  int count = 0;
};

class ButtonView : public core::View {
 public:
  explicit ButtonView(std::shared_ptr<Clicks> clicks) : clicks_(std::move(clicks)) {}
  std::string_view ui_name() const override { return "ButtonView"; }
  elements::ElementPtr render(const core::AppContext&) const override {
    auto handler = std::make_unique<elements::EventHandler>(std::make_unique<elements::ConstrainedBox>(
        std::make_unique<elements::rect::Rect>(), elements::SizeConstraint::strict({100, 40})));
    // The handler holds its own reference to the counter, so counting does not depend on the view
    // that rendered it. It counts on release, so a press without a release leaves the count at
    // zero.
    handler->on_left_mouse_up = [clicks = clicks_](presenter::EventContext&, const core::AppContext&, Vec2) {
      ++clicks->count;
      return true;
    };
    // Steps find the button through this name; a step aimed at a name that was never saved fails,
    // as missing_position shows.
    return std::make_unique<elements::SavePosition>(std::move(handler), "button");
  }

 private:
  std::shared_ptr<Clicks> clicks_;
};

struct Fixture {
  testing::TestApp t;
  std::shared_ptr<Clicks> clicks = std::make_shared<Clicks>();
  Fixture() {
    t.update([&](core::AppContext& cx) { cx.add_window<ButtonView>({}, [&](core::ViewContext&) { return ButtonView(clicks); }); });
  }
  // The callback writes into a local variable, so the driver and the outcome both have to live
  // until run_until returns. Where the run ends the process, this method does not return at all.
  std::optional<RunOutcome> run(std::vector<Step> steps) {
    std::optional<RunOutcome> outcome;
    Driver driver(std::move(steps), std::make_shared<AppHost>());
    driver.start(*t.app, [&](RunOutcome o) { outcome = o; });
    t.run_until([&] { return outcome.has_value(); });
    return outcome;
  }
};

Step click_step(std::string position, int expected_clicks, std::chrono::milliseconds timeout = 200ms) {
  Step step;
  // The death tests match this name in the failure text, so a change here has to be made there
  // too.
  step.name = "clicks";
  step.timeout = timeout;
  step.events.push_back({EventSpec::AtSavedPosition{std::move(position), PointerAction::LeftClick}});
  step.assertions.push_back({"one click", Assertion::Check([expected_clicks](core::AppContext&, WindowId) {
                               return AssertionResult::success();
                             })});
  (void)expected_clicks;
  return step;
}

TEST(Driver, AScriptedClickPassesAndQuits) {
  Fixture f;
  Step step = click_step("button", 1);
  int tries = 0;
  // The first two tries fail whatever the count is; the third holds if the click has arrived. The
  // loop stops at the first success, hence exactly 3 tries below.
  step.assertions = {{std::nullopt, Assertion::Check([&](core::AppContext&, WindowId) {
                        // Fails twice, then holds: the loop retries once per frame.
                        return ++tries < 3 || f.clicks->count != 1 ? AssertionResult::failure("not yet")
                                                                   : AssertionResult::success();
                      })}};
  auto outcome = f.run({step});
  ASSERT_EQ(outcome, RunOutcome::Passed);
  EXPECT_EQ(f.clicks->count, 1);  // exactly one down and one up at the centre
  EXPECT_EQ(tries, 3);
  // A passed run only asks the platform to quit and returns, so the request can still be counted
  // afterwards.
  finish_process(*outcome, *f.t.platform);
  EXPECT_EQ(f.t.platform->quit_requests, 1);
}

void failing_assertion() {
  // Installed inside the function and not in the test, so that it takes effect in the child
  // process only and the test process keeps its own handling.
  install_failure_exit();
  Fixture f;
  Step step = click_step("button", 1, 50ms);
  step.assertions = {{"never", Assertion::Check([](core::AppContext&, WindowId) {
                        return AssertionResult::failure("the count stayed at zero");
                      })}};
  // The exit has to come from within the run: if it returned, this function would return too and
  // the death test would fail.
  f.run({step});
}

void missing_position() {
  install_failure_exit();
  Fixture f;
  f.run({click_step("missing", 0)});
}

void failed_precondition() {
  install_failure_exit();
  Fixture f;
  Step first = click_step("button", 1);
  first.assertions = {{"needs a shell", Assertion::Check([](core::AppContext&, WindowId) {
                         return AssertionResult::precondition_failed("no shell yet");
                       })}};
  // Set by the setup of the second step, so it reveals whether that step was even begun.
  bool later_ran = false;
  Step second = click_step("button", 1);
  second.setup.push_back([&](core::AppContext&) { later_ran = true; });
  // Unlike a failed assertion, a failed precondition comes back as an outcome, and finish_process
  // then turns it into exit code 127.
  auto outcome = f.run({first, second});
  if (later_ran) std::_Exit(3);  // later steps must not run
  finish_process(*outcome, *f.t.platform);
}

void passing_run() {
  install_failure_exit();
  Fixture f;
  auto outcome = f.run({click_step("button", 1)});
  finish_process(*outcome, *f.t.platform);
  // finish_process has returned here, so the exit code is chosen by hand: 0 for exactly one quit
  // request, 2 otherwise.
  std::exit(f.t.platform->quit_requests == 1 ? 0 : 2);
}

void overrunning_run() {
  install_failure_exit();
  kivo::log::install_console_sink();
  Fixture f;
  Step step = click_step("button", 1, 60s);
  step.assertions = {{"never", Assertion::Check([](core::AppContext&, WindowId) {
                        return AssertionResult::failure("still waiting");
                      })}};
  // Built by hand because Fixture::run sets no overall limit. The limit of 1500 ms is far below
  // the 60 s of the step, so it must strike first; its message says 1s because the fraction is
  // dropped.
  Driver driver({step}, std::make_shared<AppHost>(), 1500ms);
  driver.start(*f.t.app, [](RunOutcome) { std::_Exit(3); });
  // The condition never holds, so only the overall limit can end this process with the expected
  // code.
  for (;;) f.t.run_until([] { return false; });
}

TEST(DriverDeathTest, ExitCodes) {
  EXPECT_EXIT(failing_assertion(), ::testing::ExitedWithCode(1), "Test step 'clicks' failed: the count stayed at zero");
  EXPECT_EXIT(missing_position(), ::testing::ExitedWithCode(1), "Test step 'clicks' failed: No position for missing");
  EXPECT_EXIT(failed_precondition(), ::testing::ExitedWithCode(127), "");
  EXPECT_EXIT(passing_run(), ::testing::ExitedWithCode(0), "");
  // The overall limit is reported in whole seconds and wins over a longer step timeout.
  EXPECT_EXIT(overrunning_run(), ::testing::ExitedWithCode(2), "Test reached timeout after 1s; terminating\\.\\.\\.");
}

TEST(Cleanup, EnvironmentAndDirectory) {
  ::setenv("KIVO_TEST_ONE", "1", 1);
  ::setenv("KIVO_TEST_TWO", "2", 1);
  auto dir = std::filesystem::temp_directory_path() / "kivo-integration-cleanup";
  // The nested directory makes sure that the removal is recursive.
  std::filesystem::create_directories(dir / "sub");
  Cleanup cleanup;
  cleanup.record_env_var("KIVO_TEST_ONE");
  cleanup.record_env_var("KIVO_TEST_TWO");
  cleanup.set_directory(dir.string());
  ::testing::internal::CaptureStdout();
  cleanup.clear_env_vars();
  // Ends the capture, so it comes before the checks, whose own output would otherwise be
  // swallowed.
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Clearing env var KIVO_TEST_ONE\n"), std::string::npos);
  EXPECT_EQ(std::getenv("KIVO_TEST_TWO"), nullptr);
  cleanup.cleanup_directory();
  EXPECT_FALSE(std::filesystem::exists(dir));
  cleanup.cleanup_directory();  // already gone: logged, not fatal
  // Only a held string yields a message; the int gives an empty optional instead of an error.
  EXPECT_EQ(failure_message(std::any(std::string("boom"))), "boom");
  EXPECT_EQ(failure_message(std::any(42)), std::nullopt);
}

}  // namespace
}  // namespace kivoui::integration
