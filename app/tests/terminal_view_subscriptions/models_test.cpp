// The agent action model's copy of a terminal event's text, and the shared-session model's task
// completion, both driven through the UI framework.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../../ui/tests/captured_log.h"
#include "../../../ui/tests/test_app.h"
#include "ai/blocklist_action_model.h"
#include "terminal/shared_session/shared_session_model.h"

namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::testing::captured_log;
using kivoui::testing::logged;
using kivoui::testing::TestApp;
namespace model = kivo::terminal::model;
namespace shared = kivo::terminal::shared_session;

// Stands in for the session's terminal-event relay.
struct TerminalEvents {};

TEST(BlocklistAIActionModel, KeepsACopyOfTheAgentTextAndIgnoresOtherEvents) {
  TestApp t;
  // The relay is created first because the action model's create needs its handle to subscribe.
  auto [events, action] = t.update([](AppContext& cx) {
    auto events = cx.add_model<TerminalEvents>([](auto&) { return TerminalEvents{}; });
    auto action = cx.add_model<kivo::ai::BlocklistAIActionModel>(
        [&](auto& mc) { return kivo::ai::BlocklistAIActionModel::create(events, mc); });
    return std::pair{events, action};
  });
  // What to emit, and the text the model must hold afterwards.
  struct Step {
    model::TerminalEvent event;
    std::optional<std::string> kept;
  };
  // The steps run in order on one model, so an expected value may come from an earlier step: Title
  // leaves "ls -la" in place, while an AgentText holding nullopt clears it.
  const std::vector<Step> steps{
      {model::terminal_event::AgentText{"ls -la"}, "ls -la"},
      {model::terminal_event::Title{"other"}, "ls -la"},
      {[] {
         model::terminal_event::BlockCompleted completed;
         completed.trivial_command = "pwd";  // another event's optional text is not taken
         return completed;
       }(),
       "ls -la"},
      {model::terminal_event::AgentText{std::nullopt}, std::nullopt},
      {model::terminal_event::AgentText{""}, ""},
  };
  for (const auto& step : steps) {
    // Subscribers hear an event when the outermost update ends, so the read below is a separate
    // call made after this one returns.
    t.update([&](AppContext& cx) {
      cx.update_model(events, [&](TerminalEvents&, ModelContext<TerminalEvents>& mc) { mc.emit(step.event); });
    });
    auto kept = t.app->read([&](const AppContext& cx) { return cx.read_model(action).agent_text(); });
    EXPECT_EQ(kept, step.kept) << model::display_text(step.event);
  }
}

// Collects the shared-session model's events in the order they arrive.
struct Heard {
  std::vector<shared::SharedSessionModelEvent> events;
};

struct SharedFixture {
  // Declared first and so destroyed last, after the handles below that belong to its app.
  TestApp t;  // two background threads
  shared::OperationHandle operation;
  bool woken = false;
  std::optional<ModelHandle<shared::SharedSessionModel>> model;
  std::optional<ModelHandle<Heard>> heard;

  SharedFixture() {
    // The callback captures this, so the fixture must stay at its address while the operation can
    // still be aborted.
    operation.on_abort([this] { woken = true; });
    t.update([&](AppContext& cx) {
      // The model gets the same operation that the tests query, which is how an abort made by the
      // model shows up in operation.is_aborted().
      model = cx.add_model<shared::SharedSessionModel>([&](auto&) { return shared::SharedSessionModel(operation); });
      heard = cx.add_model<Heard>([&](ModelContext<Heard>& mc) {
        mc.subscribe<shared::SharedSessionModelEvent>(
            *model, [](Heard& h, const shared::SharedSessionModelEvent& e, auto&) { h.events.push_back(e); });
        return Heard{};
      });
    });
  }
  template <class Work>
  kivoui::core::TaskHandle run(Work work) {
    // run_task needs a ModelContext, which exists only inside update_model. The lambdas hold work
    // by reference and move it out while run is still on the stack.
    return t.update([&](AppContext& cx) {
      return cx.update_model(*model, [&](shared::SharedSessionModel& m, ModelContext<shared::SharedSessionModel>& mc) {
        return m.run_task(std::move(work), mc);
      });
    });
  }
  std::vector<shared::SharedSessionModelEvent> events() {
    return t.app->read([&](const AppContext& cx) { return cx.read_model(*heard).events; });
  }
  bool task_pending(kivoui::TaskId id) {
    return t.app->read([&](const AppContext& cx) { return cx.has_task(id); });
  }
};

TEST(SharedSessionModel, AValueCancelsTheKeptOperationAndEmitsKindOne) {
  SharedFixture f;
  auto task = f.run([] { return std::optional<int>(); });
  // An empty result emits nothing to wait for, so the test waits until the task is gone; only then
  // does the lack of events prove anything.
  f.t.run_until([&] { return !f.task_pending(task.id()); });
  EXPECT_TRUE(f.events().empty());
  EXPECT_FALSE(f.operation.is_aborted());

  task = f.run([] { return std::optional<int>(42); });
  f.t.run_until([&] { return !f.events().empty(); });
  // The event carries kind 1 and not the task's value of 42.
  EXPECT_EQ(f.events(), std::vector<shared::SharedSessionModelEvent>{{1}});
  EXPECT_TRUE(f.operation.is_aborted());
  EXPECT_TRUE(f.woken);
}

TEST(SharedSessionModel, ADroppedSenderIsLoggedUnderTheModelContext) {
  // Called for its effect before anything runs, so that the line expected below is captured.
  captured_log();
  SharedFixture f;
  // Atomic because the test thread sets it while the background threads spin on it.
  std::atomic<bool> release{false};
  // Both background threads are held, so the task below is still queued when it is aborted.
  for (int i = 0; i < 2; ++i) {
    // The holders return an empty optional, which neither emits nor aborts the operation, so the
    // final checks depend on the third task alone.
    f.run([&] {
      while (!release) std::this_thread::yield();
      return std::optional<int>();
    });
  }
  auto task = f.run([] { return std::optional<int>(1); });
  // The abort must come before the release. The other way round, a freed thread could take up the
  // task and deliver its 1 first.
  task.abort();
  release = true;
  const std::string line = "kivoui::core::model::context: sender unexpectedly dropped before receiver";
  // The line is written some time after the abort, so the app is run until it appears.
  f.t.run_until([&] { return logged(line); });
  EXPECT_TRUE(logged(line));
  EXPECT_TRUE(f.events().empty());
  EXPECT_FALSE(f.operation.is_aborted());
}

}  // namespace
