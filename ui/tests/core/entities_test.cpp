/*
 * Exercises ownership of models and views, the queue of effects, background tasks and render
 * dependencies. Handles count their entity; when the last one goes, the entity stays until a
 * flush, normally the one ending the outermost update. That flush also delivers queued events and
 * notifications in the order they were emitted. Results of background work come back to the UI
 * thread and reach the owner's callbacks if the owner still exists. A typical test changes things
 * inside TestApp's update and checks them in a read afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_app.h"

namespace kivoui::core {
namespace {

using testing::TestApp;

struct Counter {
  struct Event {
    int value;
  };
  int value = 0;
};

struct Listener {
  std::vector<std::string> heard;
  // Counts as a handle, so a listener keeps its counter alive.
  std::optional<ModelHandle<Counter>> held;
};

TEST(Entities, HandlesCountAndTheLastDropReleasesAtTheNextFlush) {
  TestApp t;
  t.update([&](AppContext& cx) {
    auto handle = cx.add_model<Counter>([](auto&) { return Counter{}; });
    EntityId id = handle.id();
    EXPECT_EQ(cx.entity_count(id), 1u);
    {
      auto copy = handle;
      EXPECT_EQ(cx.entity_count(id), 2u);
      // A temporary copy brings the count to 3 and into_any passes that count on instead of adding
      // a fourth.
      auto any = ModelHandle<Counter>(copy).into_any();
      EXPECT_EQ(cx.entity_count(id), 3u);
      // The copy raises the count to 4; the failed downcast consumes it, which brings it back to
      // 3.
      EXPECT_FALSE(AnyModelHandle(any).downcast<Listener>());  // wrong type: its count is gone
      EXPECT_EQ(cx.entity_count(id), 3u);
      // Moving hands over the existing count, so it stays at 3 until copy and back leave the
      // scope, which leaves one.
      auto back = std::move(any).downcast<Counter>();
      ASSERT_TRUE(back);
      EXPECT_EQ(cx.entity_count(id), 3u);
    }
    EXPECT_EQ(cx.entity_count(id), 1u);
    { auto dropped = std::move(handle); }
    EXPECT_EQ(cx.entity_count(id), 0u);
    EXPECT_TRUE(cx.has_model(id));  // released only by the flush that ends this update
    // begin_update and flush_effects are a pair: the flush closes the bracket just opened, and as
    // the outer one is still open it releases nothing.
    cx.begin_update();
    cx.flush_effects();  // nested: no release yet
    EXPECT_TRUE(cx.has_model(id));
  });
  // The outermost flush released it.
  t.app->read([&](const AppContext& cx) { EXPECT_EQ(cx.model_count(), 5u); });  // only the framework singletons
}

TEST(Entities, DroppingAModelReleasesWhatItHeldInTheSameFlush) {
  TestApp t;
  EntityId listener_id, counter_id;
  t.update([&](AppContext& cx) {
    auto counter = cx.add_model<Counter>([](auto&) { return Counter{}; });
    // The listener takes a count of the counter. Both local handles end with this closure, so the
    // flush releases the listener first, which drops the counter to zero, and has to go on until
    // that is released too.
    auto listener = cx.add_model<Listener>([&](auto&) { return Listener{{}, counter}; });
    listener_id = listener.id();
    counter_id = counter.id();
  });
  t.app->read([&](const AppContext& cx) {
    EXPECT_FALSE(cx.has_model(listener_id));
    EXPECT_FALSE(cx.has_model(counter_id));
  });
}

TEST(Entities, HandlesOutliveTheApplicationWithoutCounting) {
  std::optional<ModelHandle<Counter>> survivor;
  {
    TestApp t;
    // The handle leaves the block that destroys the app, so what it counted in is gone by the time
    // it is copied.
    t.update([&](AppContext& cx) { survivor = cx.add_model<Counter>([](auto&) { return Counter{}; }); });
  }
  auto copy = *survivor;  // no block: nothing counted, no stop
  survivor.reset();
  ModelHandle<Counter> never_attached;
  auto also = never_attached;
  SUCCEED();
}

TEST(EntitiesDeathTest, ProgramStops) {
  // EXPECT_DEATH runs its block in a child process and matches the text against what that prints
  // to the error stream. The app is built inside the block, so this process is not affected.
  EXPECT_DEATH(
      {
        TestApp t;
        t.update([&](AppContext& cx) {
          auto h = cx.add_model<Counter>([](auto&) { return Counter{}; });
          // During its update a model is out of reach for a second update or a read; the closure
          // has to use the reference it was given.
          cx.update_model(h, [&](Counter&, auto&) { cx.update_model(h, [](Counter&, auto&) {}); });
        });
      },
      "Circular model update");
  EXPECT_DEATH(
      {
        TestApp t;
        t.update([&](AppContext& cx) {
          auto h = cx.add_model<Counter>([](auto&) { return Counter{}; });
          cx.update_model(h, [&](Counter&, auto&) { (void)cx.read_model(h); });
        });
      },
      "circular model reference");
  EXPECT_DEATH(
      {
        TestApp t;
        t.update([&](AppContext& cx) { (void)cx.get_singleton_model<Counter>(); });
      },
      "Cannot get singleton model of type kivoui::core::.*Counter that was never registered");
  EXPECT_DEATH(
      {
        RefCounts counts;
        counts.dec_model(EntityId{99});
      },
      "Expected ref count to be positive");
}

TEST(Entities, SingletonLookupKeepsTheCount) {
  TestApp t;
  t.update([&](AppContext& cx) {
    auto registered = cx.add_singleton_model<Counter>([](auto&) { return Counter{5}; });
    // registered is alive throughout, so before includes it; the lookup returns a handle of its
    // own and adds exactly one until it goes.
    std::uint64_t before = cx.entity_count(registered.id());
    {
      auto found = cx.get_singleton_model<Counter>();
      EXPECT_EQ(found.id(), registered.id());
      EXPECT_EQ(cx.read_model(found).value, 5);
      EXPECT_EQ(cx.entity_count(registered.id()), before + 1);
    }
    EXPECT_EQ(cx.entity_count(registered.id()), before);
  });
}

TEST(Effects, EventsAndNotificationsReachSubscribersInOrder) {
  TestApp t;
  std::vector<std::string> log;
  std::vector<ModelHandle<Listener>> keep;  // subscribers must outlive the flush that delivers
  t.update([&](AppContext& cx) {
    auto counter = cx.add_model<Counter>([](auto&) { return Counter{}; });
    auto first = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      // counter is captured by copy because delivery happens in the final flush, after the local
      // handle of the outer closure is gone.
      mc.subscribe<Counter::Event>(counter, [&, counter](Listener&, const Counter::Event& e, ModelContext<Listener>& lc) {
        log.push_back("first " + std::to_string(e.value));
        if (e.value == 1) {
          // Emitted during delivery: handled after the current delivery, not recursively.
          lc.app.update_model(counter, [](Counter&, ModelContext<Counter>& c) { c.emit(Counter::Event{2}); });
        }
      });
      mc.observe(counter.id(), [&](Listener&, EntityId, ModelContext<Listener>&) { log.push_back("observed"); });
      return Listener{};
    });
    auto second = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      mc.subscribe<Counter::Event>(counter, [&](Listener&, const Counter::Event& e, auto&) {
        log.push_back("second " + std::to_string(e.value));
      });
      return Listener{};
    });
    // This queues event 1 and the notification behind it. Event 2 is emitted while event 1 is
    // delivered and goes to the end, so "observed" comes before "first 2". Nothing is delivered
    // before the outer closure returns.
    cx.update_model(counter, [&](Counter& c, ModelContext<Counter>& mc) {
      c.value = 1;
      mc.emit(Counter::Event{1});
      mc.notify();
      log.push_back("queued");
    });
    log.push_back("update returned");
    keep = {first, second, cx.add_model<Listener>([&](auto&) { return Listener{{}, counter}; })};
  });
  EXPECT_EQ(log, (std::vector<std::string>{"queued", "update returned", "first 1", "second 1", "observed", "first 2",
                                           "second 2"}));
}

TEST(Effects, OneFlushPerOutermostUpdate) {
  TestApp t;
  int delivered = 0;
  std::vector<ModelHandle<Counter>> counters;
  std::optional<ModelHandle<Listener>> listener;
  t.update([&](AppContext& cx) {
    counters = {cx.add_model<Counter>([](auto&) { return Counter{}; }), cx.add_model<Counter>([](auto&) { return Counter{}; })};
    listener = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      for (auto& c : counters)
        mc.subscribe<Counter::Event>(c, [&](Listener&, const Counter::Event&, auto&) { ++delivered; });
      return Listener{};
    });
    cx.update_model(counters[0], [&](Counter&, ModelContext<Counter>& mc) {
      mc.emit(Counter::Event{1});
      // A nested update runs its closure at once; its effects wait too.
      bool ran = false;
      cx.update_model(counters[1], [&](Counter&, ModelContext<Counter>& inner) {
        inner.emit(Counter::Event{2});
        ran = true;
      });
      EXPECT_TRUE(ran);
      EXPECT_EQ(delivered, 0);
    });
    EXPECT_EQ(delivered, 0);
    // Both nested brackets are closed and the outer one is still open, so the two events keep
    // waiting; they arrive in the flush that ends it.
    EXPECT_EQ(cx.update_depth(), 1u);
  });
  EXPECT_EQ(delivered, 2);
  t.app->read([](const AppContext& cx) { EXPECT_EQ(cx.update_depth(), 0u); });
}

TEST(Effects, ADroppedSubscriberIsSkipped) {
  TestApp t;
  std::vector<std::string> log;
  std::optional<ModelHandle<Counter>> counter;
  std::optional<ModelHandle<Listener>> killer, victim;
  t.update([&](AppContext& cx) {
    counter = cx.add_model<Counter>([](auto&) { return Counter{}; });
    killer = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      // Subscribed before the victim and so called before it, which the test relies on.
      mc.subscribe<Counter::Event>(*counter, [&](Listener&, const Counter::Event&, auto&) {
        log.push_back("killer");
        victim.reset();  // released before its turn comes
      });
      return Listener{};
    });
    victim = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      mc.subscribe<Counter::Event>(*counter, [&](Listener&, const Counter::Event&, auto&) { log.push_back("victim"); });
      return Listener{};
    });
    cx.update_model(*counter, [](Counter&, ModelContext<Counter>& mc) { mc.emit(Counter::Event{1}); });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"killer"}));
}

struct Worker {
  std::vector<int> results;
  std::vector<std::thread::id> threads;
  bool done = false;
};

TEST(Tasks, SpawnedTasksAndStreamsDeliverOnTheUiThread) {
  TestApp t;
  auto ui_thread = std::this_thread::get_id();
  auto [sender, receiver] = kivo::sync::unbounded<int>();
  std::optional<StreamHandle> stream;
  auto worker = t.update([&](AppContext& cx) {
    auto w = cx.add_model<Worker>([](auto&) { return Worker{}; });
    cx.update_model(w, [&](Worker&, ModelContext<Worker>& mc) {
      // The first closure runs in the background and gets no model; the second runs on the UI
      // thread with the owner and the result.
      mc.spawn([] { return 42; }, [](Worker& worker, int result, ModelContext<Worker>&) {
        worker.results.push_back(result);
        worker.threads.push_back(std::this_thread::get_id());
      });
      stream = mc.spawn_stream(
          std::move(receiver),
          [](Worker& worker, int item, auto&) {
            worker.results.push_back(item);
            worker.threads.push_back(std::this_thread::get_id());
          },
          [](Worker& worker, auto&) { worker.done = true; });
    });
    return w;
  });
  // The sender moves into the thread and goes with it, which closes the channel after the third
  // item; without that the stream would not end and done would stay false.
  std::thread producer([s = std::move(sender)]() mutable {
    for (int i = 1; i <= 3; ++i) (void)s.send(i);
  });
  producer.join();
  auto is_done = [&] {
    return t.app->read([&](const AppContext& cx) {
      const Worker& w = cx.read_model(worker);
      return w.done && w.results.size() == 4;
    });
  };
  t.run_until(is_done);
  ASSERT_TRUE(is_done());
  t.app->read([&](const AppContext& cx) {
    const Worker& w = cx.read_model(worker);
    std::vector<int> stream_items;
    // The task's 42 may arrive before, between or after the items, so it is left out and the order
    // of the rest is checked.
    for (int r : w.results)
      if (r != 42) stream_items.push_back(r);
    EXPECT_EQ(stream_items, (std::vector<int>{1, 2, 3}));
    for (auto id : w.threads) EXPECT_EQ(id, ui_thread);
  });
  EXPECT_EQ(stream->outcome(), StreamOutcome::completed);
}

TEST(Tasks, OwnerReleasedBeforeTheResultDropsIt) {
  TestApp t;
  bool called = false;
  // Holds the job back until the update has ended and the owner is released; atomic because the
  // worker thread reads it.
  std::atomic<bool> release{false};
  std::optional<TaskId> task;
  t.update([&](AppContext& cx) {
    auto w = cx.add_model<Worker>([](auto&) { return Worker{}; });
    cx.update_model(w, [&](Worker&, ModelContext<Worker>& mc) {
      task = mc.spawn(
          [&] {
            while (!release) std::this_thread::yield();
            return 1;
          },
          [&](Worker&, int, auto&) { called = true; }).id();
    });
  });  // the only handle dropped here: the model is released
  release = true;
  // Waiting for the task's record to go makes the check below final: no later delivery can call
  // the callback.
  t.run_until([&] { return t.app->read([&](const AppContext& cx) { return !cx.has_task(*task); }); });
  EXPECT_FALSE(called);
}

TEST(Tasks, UnknownTaskIsAnErrorAndKeepsTheBracket) {
  TestApp t;
  t.update([&](AppContext& cx) {
    auto depth = cx.update_depth();
    // Should the failure leave a bracket open, the flush ending this update would count as nested
    // and deliver nothing.
    auto r = cx.complete_spawned_task(999999, AnyBox::make(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Unable to retrieve task callback.");
    EXPECT_EQ(cx.update_depth(), depth);
  });
}

TEST(Tasks, AStreamWhoseOwnerIsGoneIsCancelled) {
  TestApp t;
  auto [sender, receiver] = kivo::sync::unbounded<int>();
  std::optional<StreamHandle> stream;
  bool done_called = false;
  t.update([&](AppContext& cx) {
    // The local handle is the last one, so the owner is gone when the first item arrives; delivery
    // finds no model and cancels the stream, without the done callback.
    auto w = cx.add_model<Worker>([](auto&) { return Worker{}; });
    cx.update_model(w, [&](Worker&, ModelContext<Worker>& mc) {
      stream = mc.spawn_stream(std::move(receiver), [](Worker&, int, auto&) {}, [&](Worker&, auto&) { done_called = true; });
    });
  });
  (void)sender.send(1);
  t.run_until([&] { return stream->outcome() != StreamOutcome::running; });
  EXPECT_EQ(stream->outcome(), StreamOutcome::cancelled);
  EXPECT_FALSE(done_called);
  EXPECT_FALSE(sender.send(2));  // the wrapper closed the channel
}

TEST(Tasks, AStreamStillRunningWhenTheAppGoesIsClosed) {
  auto [sender, receiver] = kivo::sync::unbounded<int>();
  std::optional<StreamHandle> stream;
  {
    TestApp t;
    t.update([&](AppContext& cx) {
      auto w = cx.add_model<Worker>([](auto&) { return Worker{}; });
      cx.update_model(w, [&](Worker&, ModelContext<Worker>& mc) {
        stream = mc.spawn_stream(std::move(receiver), [](Worker&, int, auto&) {}, [](Worker&, auto&) {});
      });
    });
    // The owner is already released, but nothing has been sent that would have to be delivered, so
    // the stream is still waiting.
    ASSERT_EQ(stream->outcome(), StreamOutcome::running);
  }
  // The poller let go of the channel (and of itself): the producer sees no one listening.
  EXPECT_EQ(stream->outcome(), StreamOutcome::cancelled);
  EXPECT_FALSE(sender.send(1));
}

TEST(RenderDependencies, ReadsAndChanges) {
  RenderDependencyTracker tracker;
  ViewKey a{WindowId{1}, EntityId{10}}, b{WindowId{2}, EntityId{20}};
  tracker.record_read(1);  // no view rendering: nothing recorded
  EXPECT_FALSE(tracker.has_readers(1));
  tracker.set_current_view(a);
  // Reading twice records one reader, as the single entry for window 1 shows below.
  tracker.record_read(1);
  tracker.record_read(1);
  tracker.set_current_view(b);
  tracker.record_read(1);
  tracker.set_current_view(std::nullopt);
  tracker.invalidate(1);
  EXPECT_EQ(tracker.invalidated_windows().size(), 2u);
  EXPECT_EQ(tracker.take_invalidated_for_window(WindowId{1}), (std::vector<EntityId>{EntityId{10}}));
  // Window 1 was taken above and taking clears it, so one entry for window 2 remains.
  EXPECT_EQ(tracker.take_invalidated().size(), 1u);
  // A render that no longer reads the state drops the dependency.
  tracker.forget_view(a.window, a.view);
  tracker.forget_view(b.window, b.view);
  EXPECT_FALSE(tracker.has_readers(1));
  tracker.invalidate(1);
  EXPECT_TRUE(tracker.take_invalidated().empty());
}

}  // namespace
}  // namespace kivoui::core

namespace kivoui::core {
namespace {

TEST(Effects, ASubscriptionAddedDuringDeliveryComesBeforeTheRunningOne) {
  testing::TestApp t;
  std::vector<std::string> log;
  std::optional<ModelHandle<Counter>> counter;
  std::optional<ModelHandle<Listener>> listener;
  t.update([&](AppContext& cx) {
    counter = cx.add_model<Counter>([](auto&) { return Counter{}; });
    listener = cx.add_model<Listener>([&](ModelContext<Listener>& mc) {
      mc.subscribe<Counter::Event>(*counter, [&](Listener&, const Counter::Event& e, ModelContext<Listener>& lc) {
        log.push_back("old " + std::to_string(e.value));
        if (e.value == 1) {
          // Added while event 1 is being delivered, the new callback misses that event. For event
          // 2 it runs ahead of the older one, so the log reads "old 1", "new 2", "old 2".
          lc.subscribe<Counter::Event>(*counter, [&](Listener&, const Counter::Event& e2, auto&) {
            log.push_back("new " + std::to_string(e2.value));
          });
        }
      });
      return Listener{};
    });
    cx.update_model(*counter, [](Counter&, ModelContext<Counter>& mc) {
      mc.emit(Counter::Event{1});
      mc.emit(Counter::Event{2});
    });
  });
  EXPECT_EQ(log, (std::vector<std::string>{"old 1", "new 2", "old 2"}));
}

}  // namespace
}  // namespace kivoui::core

namespace kivoui::core {
namespace {

TEST(Entities, FrameworkSingletonsAreRegisteredInOrderWithOneCountEach) {
  TestApp t;
  t.update([&](AppContext& cx) {
    const std::uint64_t first = cx.get_singleton_model<fonts::Cache>().id().value;
    // The handles from these lookups are temporaries that end with the statement, so the
    // registration's own count is the one left to find.
    const std::vector<EntityId> in_order{cx.get_singleton_model<fonts::Cache>().id(),
                                         cx.get_singleton_model<platform::WindowManager>().id(),
                                         cx.get_singleton_model<std::shared_ptr<assets::AssetCache>>().id(),
                                         cx.get_singleton_model<image_cache::ImageCache>().id(),
                                         cx.get_singleton_model<FallbackFontModel>().id()};
    // Consecutive ids show that the five were registered in this order with nothing in between.
    for (std::uint64_t i = 0; i < in_order.size(); ++i) {
      EXPECT_EQ(in_order[i].value, first + i);
      EXPECT_EQ(cx.entity_count(in_order[i]), 1u) << i;
    }
    EXPECT_EQ(&cx.font_cache().backend(), cx.text_layout());  // the font backend lays text out
    EXPECT_EQ(cx.image_cache().rendering_count(), 0u);
  });
  EXPECT_EQ(t.app->read([](const AppContext& cx) { return cx.update_depth(); }), 0u);
}

// A view type registers its handlers once, when its first view is created.
struct Ping : ActionBase<Ping> {};
class Registering : public View {
 public:
  // These counts are static and not reset, so the checks for exactly 1 hold as long as one test
  // alone creates this type.
  static inline int registrations = 0;
  static inline int pings = 0;
  static void register_type(AppContext& app) {
    ++registrations;
    app.add_action<Registering, Ping>([](Registering&, const Ping&, ViewContext&) { ++pings; });
  }
  std::string_view ui_name() const override { return "Registering"; }
  elements::ElementPtr render(const AppContext&) const override { return nullptr; }
};

TEST(Entities, AViewTypeRegistersItsHandlersWithItsFirstView) {
  TestApp t;
  t.update([&](AppContext& cx) {
    auto [window, root] = cx.add_window<Registering>({}, [](ViewContext&) { return Registering{}; });
    EXPECT_EQ(Registering::registrations, 1);
    auto second = cx.add_view<Registering>(window, [](ViewContext&) { return Registering{}; });
    EXPECT_EQ(Registering::registrations, 1);
    // The second view was created after the registration and still gets the action, because the
    // handler was stored for the type.
    cx.dispatch_action(window, second.id(), Ping{});
    EXPECT_EQ(Registering::pings, 1);
  });
}

}  // namespace
}  // namespace kivoui::core
