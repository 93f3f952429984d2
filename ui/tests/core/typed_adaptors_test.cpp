// The typed adaptors between the type-erased entity tables and user callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "test_app.h"

namespace kivoui::core {
namespace {

using testing::captured_log;
using testing::logged;
using testing::TestApp;

// Exercises the points where a value stored without its static type is cast back for a typed
// callback: events for model and view subscribers, the output of a view task, and the argument of
// a global action. A wrong event or task output ends the process with a fixed text, while a wrong
// action argument is logged and its callback skipped. A view task aborted while still queued is
// also covered: it is logged and its completion is not called. The types declared here have no
// behaviour of their own and serve as distinct models, an event and a view.
struct Source {
  struct Event {
    int value;
  };
};
struct Sink {};

class Owner : public View {
 public:
  std::string_view ui_name() const override { return "Owner"; }
  elements::ElementPtr render(const AppContext&) const override { return nullptr; }
};

// EXPECT_DEATH runs its block in a child process and matches the text against what that process
// writes to stderr, so each case builds its own app inside the block. GoogleTest runs suites whose
// names end in DeathTest before the others.
TEST(TypedAdaptorsDeathTest, MismatchesStopWithTheirTexts) {
  // A model subscriber and a view subscriber expecting another event type.
  EXPECT_DEATH(
      {
        TestApp t;
        std::optional<ModelHandle<Source>> source;  // both must outlive the flush that delivers
        std::optional<ModelHandle<Sink>> sink;
        t.update([&](AppContext& cx) {
          source = cx.add_model<Source>([](auto&) { return Source{}; });
          sink = cx.add_model<Sink>([&](ModelContext<Sink>& mc) {
            // This compiles although the source emits Source::Event, so the mismatch surfaces only
            // when the event is delivered.
            mc.subscribe<std::string>(*source, [](Sink&, const std::string&, auto&) {});
            return Sink{};
          });
          cx.update_model(*source, [](Source&, ModelContext<Source>& mc) { mc.emit(Source::Event{1}); });
        });
      },
      "downcast is type safe");
  EXPECT_DEATH(
      {
        TestApp t;
        std::optional<ModelHandle<Source>> source;
        t.update([&](AppContext& cx) {
          source = cx.add_model<Source>([](auto&) { return Source{}; });
          auto [window, owner] = cx.add_window<Owner>({}, [](ViewContext&) { return Owner{}; });
          cx.update_view(owner, [&](Owner&, ViewContext& vc) {
            vc.subscribe<Owner, std::string>(*source, [](Owner&, const std::string&, ViewContext&) {});
          });
          cx.update_model(*source, [](Source&, ModelContext<Source>& mc) { mc.emit(Source::Event{1}); });
        });
      },
      "downcast is type safe");
  // A view task's completion handed an output of another type.
  EXPECT_DEATH(
      {
        TestApp t;
        t.update([&](AppContext& cx) {
          auto [window, owner] = cx.add_window<Owner>({}, [](ViewContext&) { return Owner{}; });
          // The typed spawn fixes the output as int at compile time, so the mismatch is produced
          // by completing the task by its id with a boxed string.
          TaskId task = cx.update_view(owner, [](Owner&, ViewContext& vc) {
            return vc.spawn<Owner>([] { return 1; }, [](Owner&, int, ViewContext&) {}).id();
          });
          (void)cx.complete_spawned_task(task, AnyBox::make(std::string("not an int")));
        });
      },
      "this downcast should never fail, as correct typing is statically enforced via the generic parameters on "
      "spawn_local");
}

TEST(TypedAdaptors, AViewTaskThatNeverRanIsReportedUnderTheViewTarget) {
  captured_log();
  TestApp t;  // two background threads
  // Atomic because the test thread writes it while the background tasks poll it.
  std::atomic<bool> release{false};
  bool called = false;
  auto owner = t.update([&](AppContext& cx) {
    auto worker = cx.add_model<Sink>([](auto&) { return Sink{}; });
    // Both background threads are held, so the view task below is still queued when aborted.
    cx.update_model(worker, [&](Sink&, ModelContext<Sink>& mc) {
      // The count has to match the number of background threads; with one blocker fewer, a free
      // thread could run the view task before the abort.
      for (int i = 0; i < 2; ++i) {
        mc.spawn(
            [&] {
              while (!release) std::this_thread::yield();
              return 0;
            },
            [](Sink&, int, auto&) {});
      }
    });
    auto [window, view] = cx.add_window<Owner>({}, [](ViewContext&) { return Owner{}; });
    cx.update_view(view, [&](Owner&, ViewContext& vc) {
      vc.spawn<Owner>([] { return 1; }, [&](Owner&, int, ViewContext&) { called = true; }).abort();
    });
    return view;
  });
  // Has to follow the abort: released earlier, a thread could run the view task and its completion
  // could set called.
  release = true;
  t.run_until([&] { return logged("kivoui::core::view::context: sender unexpectedly dropped before receiver"); });
  EXPECT_TRUE(logged("kivoui::core::view::context: sender unexpectedly dropped before receiver"));
  EXPECT_FALSE(called);
}

TEST(TypedAdaptors, ATypedGlobalActionChecksItsArgument) {
  captured_log();
  TestApp t;
  std::vector<int> seen;
  t.update([&](AppContext& cx) {
    cx.add_global_action<int>("pane:resize", [&](const int& rows, AppContext&) { seen.push_back(rows); });
    cx.dispatch_global_action("pane:resize", AnyBox::make(7));
    // The box is matched by type and nothing is converted, so the string "7" never reaches the
    // callback and seen stays at {7}.
    cx.dispatch_global_action("pane:resize", AnyBox::make(std::string("7")));
  });
  EXPECT_EQ(seen, std::vector<int>{7});
  EXPECT_TRUE(logged("kivoui::core::app: Could not downcast argument for action pane:resize"));
}

}  // namespace
}  // namespace kivoui::core
