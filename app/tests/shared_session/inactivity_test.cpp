// The sharer's inactivity timing: its stages on the UI thread's timers, and a real bash session
// shared through the local session-sharing server whose periods are 2, 4 and 6 seconds; the
// same session's link copied from its view.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../terminal_manager/manager_session.h"
#include "settings/register_all.h"
#include "settings/shared_session_settings.h"
#include "shared_session/local_server.h"
#include "support/posted_toasts.h"
#include "terminal/shared_session/sharer/inactivity_timer.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using sharer::InactivityEvent;
using sharer::InactivityStage;
using sharer::InactivityTimer;
using Clock = std::chrono::steady_clock;
namespace ie = sharer::inactivity_event;

// Runs the app's queue again and again until the span has passed. The nap is taken when
// run_until_idle() reports 0, which gives waiting timers time to come due without spinning the
// processor. The end is checked between rounds, so the call can last a little longer than the
// span.
void pump_for(kivoui::testing::TestApp& t, std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(2ms);
  }
}
// The condition is tested before the deadline, so one that already holds returns true without
// pumping, and one that turns true in the last round still counts. False means the timeout ran
// out, which callers wrap in ASSERT_TRUE because the later checks build on the state reached.
template <class F>
bool pump_until(kivoui::testing::TestApp& t, F&& done, std::chrono::milliseconds timeout = 15s) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the timer reported, as "revoke", "warn <ms>", "tick <ms>", "end", with the time since
// the fixture started.
struct Heard {
  // The two vectors run in parallel: the subscription pushes one time and one text per event, so
  // at[i] is the moment of events[i].
  std::vector<std::string> events;
  std::vector<Clock::duration> at;
};

// The member order matters: heard is created through t, and on destruction the model handles go
// before the app that owns the models.
struct TimerFixture {
  kivoui::testing::TestApp t;
  Clock::time_point started = Clock::now();
  ModelHandle<Heard> heard = t.update([](AppContext& cx) { return cx.add_model<Heard>([](auto&) { return Heard{}; }); });
  // Empty until the constructor body fills it; with_timer() and stage() dereference it without a
  // check.
  std::optional<ModelHandle<InactivityTimer>> timer;

  // Creates the timer and subscribes the Heard model to it in the same update, before a test can
  // call restart(), so the record holds the first event too. The timer asks a callback for its
  // periods, and here that callback returns the same stages each time.
  explicit TimerFixture(settings::InactivityStages stages) {
    timer = t.update([&](AppContext& cx) {
      auto handle = cx.add_model<InactivityTimer>(
          [stages](auto&) { return InactivityTimer([stages](const AppContext&) { return stages; }); });
      cx.update_model(heard, [&](Heard&, ModelContext<Heard>& hc) {
        // The handler captures this to reach started, so the fixture has to stay at the address
        // where it was constructed.
        hc.subscribe<InactivityEvent>(handle, [this](Heard& h, const InactivityEvent& e, auto&) {
          const auto ms = [](std::chrono::nanoseconds d) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
          };
          // Times count from the construction of the fixture, which comes before restart(). An
          // event's time is therefore a little larger than its true delay, and checks of the form
          // "at least 100 ms" stay valid.
          h.at.push_back(Clock::now() - started);
          if (std::holds_alternative<ie::RevokeRoles>(e)) h.events.push_back("revoke");
          // ms() cuts fractions off: a countdown of 1500 ms gives "warn 1500", and a remainder of
          // 499.9 ms would give "499".
          if (const auto* w = std::get_if<ie::ShowWarning>(&e)) h.events.push_back("warn " + ms(w->countdown));
          if (const auto* k = std::get_if<ie::CountdownTick>(&e)) h.events.push_back("tick " + ms(k->remaining));
          if (std::holds_alternative<ie::End>(e)) h.events.push_back("end");
        });
      });
      return handle;
    });
  }
  // Calls f with the timer and its model context inside an app update. A test can therefore change
  // the timer and check stage() on the next line without pumping in between.
  template <class F>
  void with_timer(F&& f) {
    t.update([&](AppContext& cx) {
      cx.update_model(*timer, [&](InactivityTimer& timer, InactivityTimer::Context& tc) { f(timer, tc); });
    });
  }
  void restart() {
    with_timer([](InactivityTimer& timer, auto& tc) { timer.restart(tc); });
  }
  Heard read() { return t.app->read([&](const AppContext& cx) { return cx.read_model(heard); }); }
  InactivityStage stage() {
    return t.app->read([&](const AppContext& cx) { return cx.read_model(*timer).stage(); });
  }
};

TEST(InactivityTimer, RunsItsStagesInOrderWithTheCountdownInWholeSeconds) {
  // Revoke at 100 ms, the warning 100 ms later, a countdown of 1.5 s: one whole second, then the
  // half that is left.
  TimerFixture f({100ms, 100ms, 1500ms});
  f.restart();
  ASSERT_TRUE(pump_until(f.t, [&] { return f.stage() == InactivityStage::Ended; }));
  const Heard heard = f.read();
  // The 1500 ms countdown first loses a whole second, which leaves "tick 500", then the remaining
  // 500 ms, which leaves "tick 0". The end follows that last tick.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"revoke", "warn 1500", "tick 500", "tick 0", "end"}));
  ASSERT_EQ(heard.at.size(), 5u);
  // The bounds add up the stages: 100 ms, then 100 + 100 = 200 ms, then 200 + 1500 = 1700 ms. They
  // are lower bounds because a busy machine can run a timer late.
  EXPECT_GE(heard.at[0], 100ms);
  EXPECT_GE(heard.at[1], 200ms);
  EXPECT_GE(heard.at[4], 1700ms);
}

TEST(InactivityTimer, ARestartCancelsTheWaitingStageButNotAnOpenWarning) {
  // The 10 s countdown is far longer than the steps below, so a warning that opens stays open
  // while the test acts on it.
  TimerFixture f({150ms, 150ms, 10s});
  f.restart();
  ASSERT_TRUE(pump_until(f.t, [&] { return f.stage() == InactivityStage::WaitingToWarn; }));
  // The second stage was waiting: the restart sends the timing back to its first stage.
  const auto restarted = Clock::now() - f.started;
  f.restart();
  // Checked before pumping again, so restart() itself must have moved the stage.
  EXPECT_EQ(f.stage(), InactivityStage::WaitingToRevoke);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.stage() == InactivityStage::WarningOpen; }));
  Heard heard = f.read();
  // The first "revoke" belongs to the round before the restart, the second to the round after it.
  // Had the old warning stage survived, a warning could have come between them.
  ASSERT_EQ(heard.events, (std::vector<std::string>{"revoke", "revoke", "warn 10000"}));
  // The reference time was read just before restart(), so the new warning is due no sooner than
  // 150 + 150 = 300 ms after it. Index 2 is the warning, behind the two revocations.
  EXPECT_GE(heard.at[2] - restarted, 300ms) << "the warning comes the full two periods after the restart";

  // While the warning is open a restart changes nothing; the sharer's "continue" starts over.
  f.restart();
  EXPECT_EQ(f.stage(), InactivityStage::WarningOpen);
  f.with_timer([](InactivityTimer& timer, auto& tc) { timer.continue_sharing(tc); });
  EXPECT_EQ(f.stage(), InactivityStage::WaitingToRevoke);
  // This wait takes a fresh round of both periods, since continue_sharing() put the timing back to
  // its first stage.
  ASSERT_TRUE(pump_until(f.t, [&] { return f.stage() == InactivityStage::WarningOpen; }));
  heard = f.read();
  // The first tick of a 10 s countdown is a second away, so the warning is still the last event
  // when the record is read.
  EXPECT_EQ(heard.events.back(), "warn 10000");
  EXPECT_EQ(std::count(heard.events.begin(), heard.events.end(), "end"), 0);

  // Stopped: nothing more, and a restart does not bring it back.
  f.with_timer([](InactivityTimer& timer, auto&) { timer.stop(); });
  f.restart();
  // 400 ms is longer than the 150 + 150 ms up to a warning, so a timer brought back by the restart
  // would have added events by now. The count read before stop() is the baseline.
  pump_for(f.t, 400ms);
  EXPECT_EQ(f.read().events.size(), heard.events.size());
  EXPECT_EQ(f.stage(), InactivityStage::Ended);
}

TEST(InactivityTimer, PeriodsInReverseOrderEndRightAfterTheRevocation) {
  // Stored as revoke 300 ms, warning 200 ms, end 100 ms: the stages after the first are zero.
  TimerFixture f({300ms, 0ns, 0ns});
  f.restart();
  ASSERT_TRUE(pump_until(f.t, [&] { return f.stage() == InactivityStage::Ended; }));
  const Heard heard = f.read();
  // A countdown of zero has no seconds to show, so "warn 0" is followed by "end" with no tick
  // between them.
  EXPECT_EQ(heard.events, (std::vector<std::string>{"revoke", "warn 0", "end"}));
  EXPECT_GE(heard.at[0], 300ms);
}

// ---- A shared bash session against the local server ----

std::string variant_of(const std::string& text) {
  // Gives the name of a message: the key for {"Initialize":{...}}, the text itself for a bare JSON
  // string. Parsing runs with exceptions turned off, so malformed text becomes a discarded value,
  // which is neither object nor string and yields an empty name.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object() && !j.empty()) return j.begin().key();
  return j.is_string() ? j.get<std::string>() : "";
}

// The id the local server hands out in its reply; the link test later searches the copied link for
// it.
constexpr std::string_view kSessionId = "4c1f2a9e-0000-4000-8000-00000000000b";

std::string session_initialized() {
  return std::string(R"({"SessionInitialized":{"session_id":")") + std::string(kSessionId) +
         R"(","session_secret":"s","reconnect_token":"rt-1","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})";
}

// One viewer, "v1", who may run commands.
std::string participants_with_an_executor() {
  return R"({"ParticipantListUpdated":{"sharer":{"info":{"id":"sharer-p","profile_data":{"firebase_uid":"u","display_name":"me","input_replica_id":"r"},"selection":"None"}},"viewers":[{"info":{"id":"v1","profile_data":{"firebase_uid":"u2","display_name":"them","input_replica_id":"r2"},"selection":"None"},"role":"Executor","is_present":true}],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]}})";
}

// The server's side of a share that starts: the session, and a viewer who may run commands.
std::vector<std::string> answer_initialize(std::size_t, const std::string&, const std::string& text) {
  // Both replies go out in this order: the session first, then the participant list with the
  // viewer whose role can be revoked. Other messages get no reply, but the server still records
  // them for the tests to look up.
  if (variant_of(text) == "Initialize") return {session_initialized(), participants_with_an_executor()};
  return {};
}

// Holds a bash session with its own preferences file and the toasts it posts. The tests start the
// share and then watch three things: the session's status, the warning on its view and the toasts.
struct SharedBash {
  // Declared before s because the setup callback assigns it while s is being constructed.
  std::filesystem::path file;
  local_tty::testing::ManagerSession s{
      ShellType::Bash, {800, 400}, 14, {}, [this](AppContext& cx) {
        file = std::filesystem::path(std::getenv("HOME")) / "user_preferences.json";
        // The stored values are strings that themselves contain JSON, hence the escaped quotes.
        // The three periods all count from the same start, so the stages last 2, 4 - 2 = 2 and 6 -
        // 4 = 2 seconds. The stream is a temporary: it is flushed and closed at the end of this
        // statement, before the preferences object is given the path.
        std::ofstream(file) << R"({"InactivityPeriodBeforeRevokingRoles":"{\"secs\":2,\"nanos\":0}",)"
                               R"("InactivityPeriodBeforeWarning":"{\"secs\":4,\"nanos\":0}",)"
                               R"("InactivityPeriodBeforeEndingSession":"{\"secs\":6,\"nanos\":0}"})";
        kivoui_extras::user_preferences::register_user_preferences(
            std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(file), cx);
        // Comes after the preferences are registered, so that the settings find the store with the
        // three short periods.
        kivo::settings::register_all(cx);
        // The warning's buttons are answered through the view's registered actions.
        view::register_terminal_view_actions(cx);
      }};
  ::kivo::test::PostedToasts posted = s.t.update([](AppContext& cx) { return ::kivo::test::PostedToasts(cx); });

  // Starts sharing and returns without waiting for the server's answer; callers wait for the
  // ActiveSharer status themselves. The user and token are fixed texts, which the local server's
  // handler does not check.
  void share(const std::string& base) {
    sharer::SharerNetworkDeps deps;
    deps.auth_state = std::make_shared<server::AuthStateProvider>("anon");
    // Takes base by value, because the callback moves into start_sharing() with deps and may be
    // called after this method has returned.
    deps.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
    deps.access_token = [] { return std::optional<std::string>("token"); };
    deps.collaborative_input = true;
    s.t.update([&](AppContext& cx) {
      cx.update_model(*s.manager, [&](local_tty::TerminalManager& m, local_tty::TerminalManager::Context& mc) {
        m.start_sharing(sharer::scrollback_start::LastBlockOnly{}, {}, std::move(deps), mc);
      });
    });
  }
  // Shares once the shell is at its first prompt; true when the share is live.
  bool share_when_ready(const std::string& base) {
    // Gives up before sharing if the shell does not reach its prompt, so a false result covers
    // both a shell that did not start and a share that did not go live.
    if (!s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); })) return false;
    share(base);
    return s.run_until([&] { return status() == model::SharedSessionStatus::ActiveSharer; });
  }
  model::SharedSessionStatus status() { return s.read().shared_session_status(); }
  std::vector<std::string> toasts() { return *posted.messages; }
  bool warning() {
    return s.t.app->read([&](const AppContext& cx) { return cx.read_view(s.read().view()).inactivity_warning(); });
  }
  // The seconds the open warning shows, if one is open.
  std::optional<std::uint64_t> shown_seconds() {
    return s.t.app->read([&](const AppContext& cx) -> std::optional<std::uint64_t> {
      const auto& modal = cx.read_view(s.read().view()).inactivity_modal();
      // No modal gives an empty result, which lets the tests use has_value() to ask whether the
      // warning is open.
      if (!modal) return std::nullopt;
      // The seconds belong to the modal's body, a view of its own, so they are reached in two
      // steps from the modal handle.
      return cx.read_view(cx.read_view(*modal).body()).remaining_seconds();
    });
  }
  // A click on one of the warning's buttons.
  void answer(sharer::SharerInactivityModalAction::Kind kind) {
    // The modal must be open, since its handle is dereferenced unchecked; callers first wait until
    // shown_seconds() has a value.
    const auto view = s.read().view();
    s.t.update([&](AppContext& cx) {
      const auto modal = *cx.read_view(view).inactivity_modal();
      // The ids lead from the terminal view through the modal to its body, the path a click inside
      // the modal would take.
      EXPECT_TRUE(cx.dispatch_action_any(view.window_id(), {view.id(), modal.id(), cx.read_view(modal).body().id()},
                                         sharer::SharerInactivityModalAction(kind)));
    });
  }
};

TEST(SharerLink, TheViewCopiesTheLinkOfItsSharedSessionOnly) {
  // Without bash the test is reported as skipped and returns here, before a server is started.
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  // Declared before the session, so the session is destroyed first, while the server is still
  // running.
  testing::LocalSessionServer server(answer_initialize);
  SharedBash f;
  const auto copy = [&] {
    const auto terminal = f.s.read().view();
    f.s.t.update([&](AppContext& cx) {
      cx.update_view(terminal, [](view::TerminalView& v, ViewContext& vcx) { v.copy_shared_session_link(vcx); });
    });
    return f.s.t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; });
  };
  ASSERT_TRUE(f.s.run_until([&] { return f.s.bootstrapped() && f.s.read().shell_ready(); }));
  // A known text goes on the clipboard first, so the next check can tell "left untouched" from
  // "overwritten with nothing".
  f.s.t.update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  EXPECT_EQ(copy(), "before");
  EXPECT_TRUE(f.toasts().empty());

  // The prompt was already awaited above, so the share starts directly instead of through
  // share_when_ready().
  f.share(server.url());
  ASSERT_TRUE(f.s.run_until([&] { return f.status() == model::SharedSessionStatus::ActiveSharer; }));
  const std::string link = copy();
  EXPECT_NE(link.find(std::string(kSessionId) + "?pwd="), std::string::npos) << link;
  // Compares the whole list, so the copy attempt before sharing must not have left a toast either.
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Sharing link copied"});
}

TEST(SharerInactivity, RevokesAtTwoWarnsAtFourAndEndsAtSixSeconds) {
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  testing::LocalSessionServer server(answer_initialize);
  SharedBash f;
  ASSERT_TRUE(f.share_when_ready(server.url()));
  // Read after the live status has been noticed, which can be slightly later than the timer's own
  // start. The lower bounds below therefore allow 100 ms: 1900, 3900 and 5900 instead of 2000,
  // 4000 and 6000.
  const auto live = Clock::now();
  const auto received = [&](std::string_view kind) {
    const auto all = server.received();
    return std::find_if(all.begin(), all.end(), [&](const std::string& m) { return variant_of(m) == kind; }) != all.end();
  };

  ASSERT_TRUE(f.s.run_until([&] { return received("UpdateAllRolesToReader"); }));
  const auto revoked = Clock::now() - live;
  EXPECT_GE(revoked, 1900ms);
  // The upper bound stays under the 4 s of the warning, so the revocation is shown to come as a
  // stage of its own.
  EXPECT_LT(revoked, 3500ms);
  EXPECT_EQ(f.toasts().back(), "Shared editing permissions were revoked due to inactivity");
  EXPECT_FALSE(f.warning());

  ASSERT_TRUE(f.s.run_until([&] { return f.warning(); }));
  EXPECT_GE(Clock::now() - live, 3900ms);
  EXPECT_EQ(f.status(), model::SharedSessionStatus::ActiveSharer);
  // The modal counts the last two seconds down.
  EXPECT_EQ(f.shown_seconds(), std::optional<std::uint64_t>(2));
  ASSERT_TRUE(f.s.run_until([&] { return f.shown_seconds() == std::optional<std::uint64_t>(1); }));

  ASSERT_TRUE(f.s.run_until([&] { return f.status() == model::SharedSessionStatus::NotShared; }));
  EXPECT_GE(Clock::now() - live, 5900ms);
  EXPECT_EQ(f.toasts().back(), "Sharing ended due to inactivity");
  EXPECT_FALSE(f.warning());
  ASSERT_TRUE(f.s.run_until([&] {
    const auto all = server.received();
    // The status changes on the sharer's side first and the message still has to cross the socket,
    // hence the wait. The text is compared whole, so field names and reason must match exactly,
    // and a count of 1 rules out a duplicate received by then.
    return std::count(all.begin(), all.end(), std::string(R"({"EndSession":{"reason":"InactivityLimitReached"}})")) == 1;
  }));
  EXPECT_FALSE(f.s.read().sharer_network());
  EXPECT_FALSE(f.s.read().inactivity_timer());
  EXPECT_FALSE(f.shown_seconds()) << "the modal closed with the sharing";
}

TEST(SharerInactivity, TheSharerAnswersInTheModalContinueStartsOverAndStopEndsTheShare) {
  if (!local_tty::testing::ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  testing::LocalSessionServer server(answer_initialize);
  SharedBash f;
  ASSERT_TRUE(f.share_when_ready(server.url()));
  ASSERT_TRUE(f.s.run_until([&] { return f.shown_seconds().has_value(); }));

  f.answer(sharer::SharerInactivityModalAction::Kind::ContinueSharing);
  // Taken after the answer was dispatched, so the new round may have begun a moment earlier; the
  // 3900 ms below allows for that.
  const auto continued = Clock::now();
  EXPECT_FALSE(f.warning());
  EXPECT_FALSE(f.shown_seconds());
  // The timing starts over: past the old end the share is still up, and the next warning comes
  // the full four seconds after the answer.
  ASSERT_TRUE(f.s.run_until([&] { return f.shown_seconds().has_value(); }));
  EXPECT_GE(Clock::now() - continued, 3900ms);
  // The first warning came at about 4 s and its end was due at 6 s, while this second one opens at
  // about 8 s. A live share here means the old countdown was dropped.
  EXPECT_EQ(f.status(), model::SharedSessionStatus::ActiveSharer);

  f.answer(sharer::SharerInactivityModalAction::Kind::StopSharing);
  // Checked without pumping: the status changes while the click is being handled, and the server's
  // copy of the news is awaited further down.
  EXPECT_EQ(f.status(), model::SharedSessionStatus::NotShared);
  EXPECT_FALSE(f.shown_seconds());
  ASSERT_TRUE(f.s.run_until([&] {
    const auto all = server.received();
    // The reason differs from the one sent when the time runs out, so the server can tell the two
    // endings apart.
    return std::count(all.begin(), all.end(), std::string(R"({"EndSession":{"reason":"EndedBySharer"}})")) == 1;
  }));
  EXPECT_FALSE(f.s.read().inactivity_timer());
  // Nothing ends it a second time for inactivity.
  pump_for(f.s.t, 2500ms);
  // The 2.5 s just pumped outlast the 2 s this second warning had to run, so a countdown that was
  // still alive would have posted its toast by now.
  const auto toasts = f.toasts();
  EXPECT_EQ(std::count(toasts.begin(), toasts.end(), "Sharing ended due to inactivity"), 0);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
