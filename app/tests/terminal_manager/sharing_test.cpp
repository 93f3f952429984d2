// The sharer's side of a shared session in the manager of a real bash session: its status through
// the server's replies, the toasts, and what a late reply cannot undo. The network task is a
// stand-in that hands its channels to the test.
#include <gtest/gtest.h>

#include <mutex>

#include "manager_session.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::local_tty::testing {
namespace {

namespace sharer = shared_session::sharer;
namespace ev = sharer::sharer_event;
using model::SharedSessionStatus;

struct SharedSession {
  ManagerSession s{ShellType::Bash, {800, 400}};
  std::mutex mutex;
  std::optional<sharer::NetworkTaskConfig> task;

  SharedSession() {
    if (!ManagerSession::program(ShellType::Bash)) return;
    EXPECT_TRUE(s.run_until([&] { return s.bootstrapped() && s.read().shell_ready(); }));
  }
  void start(std::optional<std::uint64_t> limit = std::nullopt) {
    {
      std::lock_guard lock(mutex);
      task.reset();
    }
    sharer::SharerNetworkDeps deps;
    deps.team_scrollback_limit = limit;
    deps.server_api = std::make_shared<server::ServerApiProvider>("http://127.0.0.1:1");
    deps.auth_state = std::make_shared<server::AuthStateProvider>("anon");
    deps.network_task = [this](sharer::NetworkTaskConfig config) {
      std::lock_guard lock(mutex);
      task.emplace(std::move(config));
    };
    s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*s.manager, [&](TerminalManager& m, TerminalManager::Context& mc) {
        m.start_sharing(sharer::scrollback_start::LastBlockOnly{}, {}, std::move(deps), mc);
      });
    });
    if (!limit) {
      s.run_until([&] {
        std::lock_guard lock(mutex);
        return task.has_value();
      });
    }
  }
  // What the server would say, through the network task's channel.
  void reply(sharer::SharerNetworkEvent event) {
    {
      std::lock_guard lock(mutex);
      ASSERT_TRUE(task);
      ASSERT_TRUE(task->to_model.send(std::move(event)));
    }
    s.t.app->run_until_idle();
  }
  void stop(std::optional<std::uint8_t> reason) {
    s.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*s.manager, [&](TerminalManager& m, TerminalManager::Context& mc) { m.stop_sharing(reason, mc); });
    });
  }
  SharedSessionStatus status() { return s.read().shared_session_status(); }
  std::vector<std::string> toasts() {
    return s.t.app->read([&](const kivoui::core::AppContext& cx) { return cx.read_view(s.read().view()).toasts(); });
  }
};

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

TEST(SharingASession, GoesLiveOnTheServersConfirmationAndALateOneAfterAStopChangesNothing) {
  SKIP_WITHOUT_BASH();
  SharedSession f;
  f.start();
  EXPECT_EQ(f.status(), SharedSessionStatus::SharePending);
  EXPECT_TRUE(f.s.read().sharer_network());
  f.reply(ev::SessionInitialized{"p1", "s1"});
  EXPECT_EQ(f.status(), SharedSessionStatus::ActiveSharer);

  // The user stops: the server is told, the cell is emptied. The network lives on a moment (as
  // while it delivers what it had queued).
  const auto still_alive = *f.s.read().sharer_network();
  f.stop(std::uint8_t{0});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  EXPECT_FALSE(f.s.read().sharer_network());
  {
    std::lock_guard lock(f.mutex);
    // Not sent: the connection was never established; the share still ends on this side.
    EXPECT_FALSE(f.task->from_model.try_recv());
  }
  // A confirmation still on its way must not make the session shared again.
  f.reply(ev::SessionInitialized{"p1", "s1"});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
}

TEST(SharingASession, FailuresAndServerEndsGoBackToNotSharedWithTheirTexts) {
  SKIP_WITHOUT_BASH();
  SharedSession f;
  f.start();
  f.reply(ev::FailedToInitializeSession{ev::InitializeFailure::UserNotFound, {}});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  EXPECT_FALSE(f.s.read().sharer_network());

  f.start();
  f.reply(ev::SessionInitialized{"p1", "s1"});
  f.reply(ev::SessionTerminated{ev::TerminationReason::ExceededSizeLimit, {}});
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);

  // Over the team's limit the share never starts.
  f.start(0);
  EXPECT_EQ(f.status(), SharedSessionStatus::NotShared);
  EXPECT_EQ(f.toasts(), (std::vector<std::string>{"You must be logged in to share sessions.",
                                                  "Session limit (100 MB) exceeded. Please reshare to continue.",
                                                  "Scrollback exceeds limit. Try sharing again without scrollback."}));
}

TEST(SharingASession, LimitTexts) {
  using R = ev::TerminationReason;
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 1'500'000), "Session limit (1.5 MB) exceeded. Please reshare to continue.");
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 999), "Session limit (999 B) exceeded. Please reshare to continue.");
  EXPECT_EQ(sharer::limit_message(R::ExceededSizeLimit, 2'000'000'000'000), "Session limit (2 TB) exceeded. Please reshare to continue.");
  EXPECT_EQ(sharer::limit_message(R::InternalServerError, 0), "Something went wrong. Please try sharing again.");
}

}  // namespace
}  // namespace kivo::terminal::local_tty::testing
