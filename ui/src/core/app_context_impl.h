// Template members of AppContext, ModelContext and ViewContext; included by app_context.h only.
#pragma once

#include "log.h"

namespace kivoui::core {

namespace detail {

// Stop texts of the typed adaptors; each mismatch is a broken framework invariant.
inline constexpr const char* subscription_mismatch = "downcast is type safe";
// View tasks and view streams use this text for both the view and its output, while model tasks
// fall back on value_mismatch for the output.
inline constexpr const char* view_task_mismatch =
    "this downcast should never fail, as correct typing is statically enforced via the generic parameters on "
    "spawn_local";
inline constexpr const char* value_mismatch = "called `Result::unwrap()` on an `Err` value";

// Compares the type id before the static_cast, because the cast itself checks nothing. The
// reference points into the box and lasts no longer than the box does.
template <class T>
T& downcast_model(AnyModel& model, const char* stop = "Downcast is type safe") {
  if (model.type() != TypeId::of<T>()) kivo::fatal(stop);
  return static_cast<ModelBox<T>&>(model).value;
}

// typeid has to match V exactly, so a view of a class derived from V stops here too.
template <class V>
V& downcast_view(View& view, const char* stop = "downcast should be type safe") {
  if (typeid(view) != typeid(V)) kivo::fatal(stop);
  return static_cast<V&>(view);
}

// Lends the value and leaves it in the box, which suits events, as the box reaches subscribers by
// const reference.
template <class E>
const E& downcast_value(const AnyBox& value, const char* stop = value_mismatch) {
  const E* typed = value.get<E>();
  if (!typed) kivo::fatal(stop);
  return *typed;
}

// Moves the value out, so move-only results work. The box then holds a moved-from E, so take from
// each box once.
template <class E>
E take_value(AnyBox& value, const char* stop = value_mismatch) {
  E* typed = value.get<E>();
  if (!typed) kivo::fatal(stop);
  return std::move(*typed);
}

}  // namespace detail

template <class T, class Build>
ModelHandle<T> AppContext::add_model(Build&& build) {
  // The id is drawn before the model exists, so that build can subscribe, observe or spawn for it
  // through cx.
  EntityId id = next_entity_id();
  begin_update();
  ModelContext<T> cx(*this, id);
  // build runs before emplace stores the box, so reading or updating this id from inside build
  // finds no entry and stops.
  models_.emplace(id, std::make_unique<ModelBox<T>>(build(cx)));
  auto handle = ModelHandle<T>::create(ref_counts_, id);
  flush_effects();
  return handle;
}

template <class T, class Build>
ModelHandle<T> AppContext::add_singleton_model(Build&& build) {
  ModelHandle<T> handle = add_model<T>(std::forward<Build>(build));
  // The map gets its own copy of the handle and the caller keeps the other. Registering a second T
  // replaces the entry, and get_singleton_model then returns the newer model.
  singletons_.insert_or_assign(TypeId::of<T>(), ModelHandle<T>(handle).into_any());
  return handle;
}

template <class T, class F>
decltype(auto) AppContext::update_model_box(EntityId id, F&& f) {
  // The box leaves the map while f runs, which is how re-entry is detected: if f updates model 7
  // while 7 is being updated, this extract comes back empty and stops, whereas updating model 8
  // goes through. An id that is not in the map gives the same stop.
  auto node = models_.extract(id);
  if (node.empty()) kivo::fatal("Circular model update");
  begin_update();
  T& model = detail::downcast_model<T>(*node.mapped());
  ModelContext<T> cx(*this, id);
  // Runs after f's result is built, and also when f throws. The box goes back before
  // flush_effects, because effects that look this model up would otherwise find it missing.
  // put_back is declared after node, so it is destroyed first and its reference to node still
  // holds.
  struct PutBack {
    AppContext& app;
    decltype(node)& n;
    ~PutBack() {
      app.models_.insert_or_assign(n.key(), std::move(n.mapped()));
      app.flush_effects();
    }
  } put_back{*this, node};
  return f(model, cx);
}

template <class T, class F>
decltype(auto) AppContext::update_model(const ModelHandle<T>& handle, F&& f) {
  return update_model_box<T>(handle.id(), std::forward<F>(f));
}

template <class T>
const T& AppContext::read_model(const ModelHandle<T>& handle) const {
  // A model that is being updated is out of the map, so reading it from inside its own update
  // stops here. Use the T& handed to the callback instead.
  auto it = models_.find(handle.id());
  if (it == models_.end()) kivo::fatal("circular model reference");
  if (it->second->type() != TypeId::of<T>()) kivo::fatal("downcast should be type safe");
  return static_cast<const ModelBox<T>&>(*it->second).value;
}

// T is constructed from args alone. No build callback runs and no ModelContext is made, unlike in
// add_singleton_model.
template <class T, class... Args>
void AppContext::register_framework_singleton(Args&&... args) {
  EntityId id = next_entity_id();
  models_.emplace(id, std::make_unique<ModelBox<T>>(std::forward<Args>(args)...));
  flush_effects();
  auto handle = ModelHandle<T>::create(ref_counts_, id);
  singletons_.insert_or_assign(TypeId::of<T>(), ModelHandle(handle).into_any());
}

// The font, asset and image caches synchronise themselves, so views and elements may use them
// through a shared read of the context.
template <class T>
T& AppContext::singleton_value() const {
  // The box was created as a non-const object, so casting const away is defined. The temporary
  // handle dies at the end of this statement, but the handle in singletons_ remains. A singleton
  // that is being updated stops in read_model.
  return const_cast<T&>(read_model(get_singleton_model<T>()));
}

template <class T>
ModelHandle<T> AppContext::get_singleton_model() const {
  auto it = singletons_.find(TypeId::of<T>());
  if (it == singletons_.end()) {
    kivo::fatal("Cannot get singleton model of type " + TypeId::of<T>().name() + " that was never registered");
  }
  // Downcasts a copy, so the handle in the map stays as it is.
  auto typed = AnyModelHandle(it->second).downcast<T>();
  if (!typed) kivo::fatal("a registered singleton model should never have a refcount of 0");
  return std::move(*typed);
}

template <class V>
void AppContext::register_view_type() {
  // View types without a static register_type compile to an empty function. For the others, the
  // type enters the set before register_type is called, so registration happens once per type and
  // a nested call for the same V returns at once.
  if constexpr (requires(AppContext& app) { V::register_type(app); }) {
    if (registered_view_types_.insert(TypeId::of<V>()).second) V::register_type(*this);
  }
}

template <class V, class Build>
ViewHandle<V> AppContext::add_view(WindowId window, Build&& build) {
  // Checked before an id is drawn or build runs, so a missing window stops without half-made
  // state.
  if (!views_window(window)) kivo::fatal("Window does not exist");
  EntityId id = next_entity_id();
  begin_update();
  ViewContext cx(*this, window, id);
  // The view is not in its window while build runs, so read_view or update_view on this id would
  // stop. build may use the id through cx to subscribe or spawn.
  auto view = std::make_unique<V>(build(cx));
  insert_view(window, id, std::move(view));
  register_view_type<V>();
  // Counts the new view as updated, so it is part of its window's next invalidation. The subscript
  // creates the window's entry if there is none yet.
  window_invalidations_[window].updated.insert(id);
  auto handle = ViewHandle<V>::create(ref_counts_, window, id);
  flush_effects();
  return handle;
}

template <class V, class Build>
std::pair<WindowId, ViewHandle<V>> AppContext::add_window(platform::WindowOptions options, Build&& build_root) {
  WindowId window = next_window_id();
  begin_update();
  // Must come before add_view, which stops when the window does not exist.
  register_window(window, std::move(options));
  ViewHandle<V> root = add_view<V>(window, std::forward<Build>(build_root));
  // Looked up only now, after build_root has run arbitrary code that may have changed windows_.
  auto it = windows_.find(window);
  if (it == windows_.end()) kivo::fatal("should have just inserted a window and root view");
  // The window keeps its own handle to the root view, separate from the one returned to the
  // caller.
  it->second.root_view = ViewHandle<V>(root).into_any();
  focus(window, root.id());
  flush_effects();
  return {window, std::move(root)};
}

// Takes the view out as update_view does, but returns false where that stops: when the window is
// missing, or the view is missing or already taken. It neither begins an update nor flushes
// effects, so that is left to the caller.
template <class F>
bool AppContext::with_view_taken(WindowId window, EntityId view, F&& f) {
  Window* w = views_window(window);
  if (!w) return false;
  auto node = w->views.extract(view);
  if (node.empty()) return false;
  f(*node.mapped());
  // The window may have gone for good meanwhile; then the view is dropped.
  if (Window* again = views_window(window)) again->views.insert_or_assign(view, std::move(node.mapped()));
  return true;
}

template <class V, class F>
decltype(auto) AppContext::update_view(const ViewHandle<V>& handle, F&& f) {
  Window* w = views_window(handle.window_id());
  if (!w) kivo::fatal("window does not exist");
  // As with models, the view is out of the map while f runs, so updating the same view again from
  // inside f finds nothing and stops. Other views of the window stay reachable.
  auto node = w->views.extract(handle.id());
  if (node.empty()) kivo::fatal("Circular view update");
  begin_update();
  V& view = detail::downcast_view<V>(*node.mapped());
  ViewContext cx(*this, handle.window_id(), handle.id());
  // The window is looked up again because f may have closed it, which would leave w dangling. In
  // that case the view stays in node and is destroyed after flush_effects, when node goes out of
  // scope.
  struct PutBack {
    AppContext& app;
    WindowId window;
    decltype(node)& n;
    ~PutBack() {
      if (Window* again = app.views_window(window)) again->views.insert_or_assign(n.key(), std::move(n.mapped()));
      app.flush_effects();
    }
  } put_back{*this, handle.window_id(), node};
  return f(view, cx);
}

template <class V>
const V& AppContext::read_view(const ViewHandle<V>& handle) const {
  const Window* w = views_window(handle.window_id());
  if (!w) kivo::fatal("window does not exist");
  // A view that is being updated or taken is absent here, so reading it from inside its own update
  // stops.
  auto it = w->views.find(handle.id());
  if (it == w->views.end()) kivo::fatal("circular view reference");
  if (typeid(*it->second) != typeid(V)) kivo::fatal("downcast should be type safe");
  return static_cast<const V&>(*it->second);
}

// Checks that the view exists but does not compare its type with V. A wrong V shows up later, when
// read_view or update_view stops.
template <class V>
std::optional<ViewHandle<V>> AppContext::view_handle(WindowId window, EntityId view) const {
  if (!has_view(window, view)) return std::nullopt;
  return ViewHandle<V>::create(ref_counts_, window, view);
}

template <class V, class A, class F>
void AppContext::add_action(F&& handler) {
  auto& inner = typed_action_handlers_[TypeId::of<A>()];
  // Handlers are keyed by action type, then view type. try_emplace keeps an existing entry, so the
  // first handler for a pair stays and a later one for the same pair is ignored.
  inner.try_emplace(TypeId::of<V>(), [handler = std::forward<F>(handler)](View& view, const Action& action,
                                                                          AppContext& app, WindowId window,
                                                                          EntityId id) {
    // The keys should already guarantee both types. These checks guard the unchecked casts below
    // against a lookup with the wrong key.
    if (action.type() != TypeId::of<A>()) kivo::fatal("Handlers are hashed by action type");
    if (typeid(view) != typeid(V)) kivo::fatal("Handlers are hashed by view type");
    ViewContext cx(app, window, id);
    handler(static_cast<V&>(view), static_cast<const A&>(action), cx);
  });
}

template <class V, class F>
void AppContext::add_named_action(std::string name, F&& handler) {
  // Unlike typed actions, a name may have several handlers per view type, kept in the order they
  // were added. The argument stays boxed for the handler to unpack, and its bool result goes back
  // to the dispatcher.
  named_view_action_handlers_[TypeId::of<V>()][std::move(name)].push_back(
      [handler = std::forward<F>(handler)](View& view, const AnyBox& argument, AppContext& app, WindowId window,
                                           EntityId id) -> bool {
        ViewContext cx(app, window, id);
        return handler(detail::downcast_view<V>(view), argument, cx);
      });
}

template <class Arg, class F>
void AppContext::add_global_action(std::string name, F&& f) {
  // name is copied into the closure for the error text, because the original is moved into the
  // registration call below.
  GlobalActionHandler handler = [name, f = std::forward<F>(f)](const AnyBox& argument, AppContext& app) {
    const Arg* typed = argument.get<Arg>();
    // A wrong argument type is logged and the action skipped, not treated as a broken invariant,
    // since the argument is matched to the name only at run time.
    if (!typed) {
      kivo::log::get("kivoui::core::app")->error("Could not downcast argument for action " + name);
      return;
    }
    f(*typed, app);
  };
  // Picks the non-template overload, as Arg cannot be deduced from this call, so it does not
  // recurse.
  add_global_action(std::move(name), std::move(handler));
}

template <class R, class Work>
TaskHandle AppContext::spawn_background(TaskCallback callback, Work&& work) {
  // A view's task reports under the view context's target, a model's under the model context's.
  const char* target = std::holds_alternative<ViewTaskCallback>(callback) ? "kivoui::core::view::context"
                                                                           : "kivoui::core::model::context";
  // Moves callback away, which is why target is worked out first. Registering before the work is
  // queued means that even a result arriving at once finds its task.
  TaskId id = register_task(std::move(callback));
  // Shared by the TaskHandle and the worker closure, so either may outlive the other.
  auto aborted = std::make_shared<std::atomic<bool>>(false);
  // The foreground side: hands the output to the task table, or reports a lost sender.
  struct Delivery {
    // Both references are weak, so work still queued or running does not keep the app or its
    // executor alive.
    std::weak_ptr<AppCell> app;
    std::weak_ptr<ForegroundExecutor> foreground;
    TaskId id = 0;
    const char* target = nullptr;
    bool sent = false;
    void send(R output) {
      // Set before the executor is locked, so that when the send fails, the destructor does not
      // report the same task a second time.
      sent = true;
      auto fg = foreground.lock();
      if (!fg) {
        kivo::log::get(target)->error("Error sending background task result to main thread");
        return;
      }
      // The shared_ptr keeps this closure copyable even if the output is move-only, and lets a
      // non-mutable lambda move the output out. The app is borrowed in the posted closure, not on
      // the worker.
      fg->post([app = app, id = id, box = std::make_shared<AnyBox>(AnyBox::make(std::move(output)))] {
        if (auto cell = app.lock()) (void)cell->borrow_mut()->complete_spawned_task(id, std::move(*box));
      });
    }
    // Reached without a send when the task was aborted before it started, when work threw, or when
    // the closure was discarded unrun. The report is posted because the task table belongs to the
    // foreground.
    ~Delivery() {
      if (sent) return;
      if (auto fg = foreground.lock()) {
        fg->post([app = app, id = id, target = target] {
          kivo::log::get(target)->error("sender unexpectedly dropped before receiver");
          if (auto cell = app.lock()) cell->borrow_mut()->drop_task(id);
        });
      }
    }
  };
  // One shared object, so copies of the worker closure still lead to a single destructor run and a
  // single report.
  auto delivery = std::make_shared<Delivery>();
  delivery->app = weak_self_;
  delivery->foreground = foreground_;
  delivery->id = id;
  delivery->target = target;
  background_->spawn([work = std::forward<Work>(work), delivery = std::move(delivery), aborted]() mutable {
    // The flag is read once, before work starts. Setting it later neither interrupts work nor
    // holds back its result.
    if (aborted->load()) return;  // dropping the delivery reports the lost result
    delivery->send(work());
  });
  return TaskHandle(id, std::move(aborted));
}

template <class Item>
StreamHandle AppContext::spawn_stream(TaskCallback callback, kivo::sync::Receiver<Item> stream) {
  TaskId id = register_task(std::move(callback));
  auto outcome = std::make_shared<StreamOutcome>(StreamOutcome::running);
  // Polled on the UI thread whenever the channel gains items or closes.
  struct Poller {
    kivo::sync::Receiver<Item> stream;
    std::weak_ptr<AppCell> app;
    TaskId id;
    std::shared_ptr<StreamOutcome> outcome;
    bool scheduled = false;  // guarded by `mutex`
    std::mutex mutex;
    bool finished = false;  // UI thread only

    void poll() {
      {
        std::lock_guard lock(mutex);
        // Cleared before draining, not after. If an item arrives just after try_recv reported
        // Empty, the waker sees false and posts another poll; clearing afterwards could swallow
        // that wake-up and strand the item.
        scheduled = false;
      }
      // finished is tested again for each item, because the callback run for the previous one may
      // have closed this stream through stream_closers_.
      while (!finished) {
        auto item = stream.try_recv();
        if (!item && item.error() == kivo::sync::RecvError::Empty) return;
        auto cell = app.lock();
        if (!cell) return finish(StreamOutcome::cancelled);
        // Borrowed anew for each item and released at the end of the iteration.
        auto cx = cell->borrow_mut();
        // Empty has already returned above, so a missing item here means the channel is closed and
        // drained.
        if (!item) {
          cx->finish_stream_task(id);
          return finish(StreamOutcome::completed);
        }
        // A false result ends the stream as cancelled, and items still in the channel are not
        // delivered.
        if (!cx->complete_spawned_task(id, AnyBox::make(std::move(*item)))) {
          cx->finish_stream_task(id);
          return finish(StreamOutcome::cancelled);
        }
      }
    }
    // Called on the UI thread, from poll or from the stream's closer. Both hold their own
    // shared_ptr to the poller, so this object survives the release of the waker's reference.
    void finish(StreamOutcome how) {
      finished = true;
      *outcome = how;
      stream.close();
      stream.set_waker({});  // releases the waker's reference to this poller
    }
  };
  // Poller is an aggregate initialised with parentheses, which needs C++20. The arguments must
  // follow the member order: stream, app, id, outcome.
  auto poller = std::make_shared<Poller>(std::move(stream), weak_self_, id, outcome);
  std::weak_ptr<ForegroundExecutor> foreground = foreground_;
  std::weak_ptr<Poller> weak_poller = poller;
  // Holds the poller weakly, so a leftover closer does not keep it alive. A stream that has
  // already finished keeps its recorded outcome.
  stream_closers_.insert_or_assign(id, [weak_poller] {
    if (auto p = weak_poller.lock(); p && !p->finished) p->finish(StreamOutcome::cancelled);
  });
  // keep forms a deliberate cycle: the poller owns the stream, the stream the waker, and the waker
  // the poller. Nothing else owns the poller between polls, so without keep it would die when this
  // function returns. finish breaks the cycle.
  poller->stream.set_waker([foreground, weak_poller, keep = poller]() {
    auto p = weak_poller.lock();
    auto fg = foreground.lock();
    if (!p || !fg) return;
    {
      std::lock_guard lock(p->mutex);
      // Merges wake-ups: if three items arrive before the UI thread gets to run, one poll is
      // posted and its loop drains all three.
      if (p->scheduled) return;
      p->scheduled = true;
    }
    fg->post([p] { p->poll(); });
  });
  return StreamHandle(id, outcome);
}

// ---- ModelContext ----

template <class T>
template <class E, class Other, class F>
void ModelContext<T>::subscribe(const ModelHandle<Other>& emitter, F&& f) {
  // The subscription stores the subscriber's id and builds a new context on each call, since the
  // context used to subscribe may be gone by then. f receives the model, the event and that
  // context, but not the emitter.
  app.subscribe(emitter.id(), Subscription{Subscription::FromModel{
                                  id_, [f = std::forward<F>(f)](AnyModel& model, const AnyBox& value, AppContext& app,
                                                                EntityId id) {
                                    ModelContext<T> cx(app, id);
                                    f(detail::downcast_model<T>(model, detail::subscription_mismatch),
                                      detail::downcast_value<E>(value, detail::subscription_mismatch), cx);
                                  }}});
}

template <class T>
template <class F>
void ModelContext<T>::observe(EntityId observed, F&& f) {
  // An observation carries no payload, so the boxed value is ignored and f gets the observed id,
  // captured here, in its place.
  app.observe(observed, Subscription{Subscription::FromModel{
                            id_, [f = std::forward<F>(f), observed](AnyModel& model, const AnyBox&, AppContext& app,
                                                                    EntityId id) {
                              ModelContext<T> cx(app, id);
                              f(detail::downcast_model<T>(model), observed, cx);
                            }}});
}

template <class T>
template <class Work, class Done>
TaskHandle ModelContext<T>::spawn(Work&& work, Done&& done) {
  using R = std::invoke_result_t<Work&>;
  // R comes from calling work as an lvalue, just as the worker does. If work returns int, the
  // output is boxed as int and done receives the model, an int and a context.
  return app.template spawn_background<R>(
      ModelTaskCallback{id_, [done = std::forward<Done>(done)](AnyModel& model, AnyBox output, AppContext& app,
                                                               EntityId id) {
                          ModelContext<T> cx(app, id);
                          done(detail::downcast_model<T>(model), detail::take_value<R>(output), cx);
                        }},
      std::forward<Work>(work));
}

template <class T>
template <class I, class ItemFn, class DoneFn>
StreamHandle ModelContext<T>::spawn_stream(kivo::sync::Receiver<I> stream, ItemFn&& item, DoneFn&& done) {
  // item takes each value out of its box, while done receives only the model and a context.
  return app.spawn_stream(
      ModelStreamCallback{id_,
                          [item = std::forward<ItemFn>(item)](AnyModel& model, AnyBox value, AppContext& app,
                                                              EntityId id) {
                            ModelContext<T> cx(app, id);
                            item(detail::downcast_model<T>(model), detail::take_value<I>(value), cx);
                          },
                          [done = std::forward<DoneFn>(done)](AnyModel& model, AppContext& app, EntityId id) {
                            ModelContext<T> cx(app, id);
                            done(detail::downcast_model<T>(model), cx);
                          }},
      std::move(stream));
}

// ---- ViewContext ----

template <class V, class E, class F>
void ViewContext::subscribe_to(EntityId emitter, F&& f) {
  // The view is recorded by window and view id, and the callback gets both back to build its
  // context.
  app.subscribe(emitter,
                Subscription{Subscription::FromView{
                    window_, view_,
                    [f = std::forward<F>(f)](View& view, const AnyBox& value, AppContext& app, WindowId window,
                                             EntityId id) {
                      ViewContext cx(app, window, id);
                      f(detail::downcast_view<V>(view, detail::subscription_mismatch),
                        detail::downcast_value<E>(value, detail::subscription_mismatch), cx);
                    }}});
}

template <class V, class F>
void ViewContext::observe(EntityId observed, F&& f) {
  app.observe(observed, Subscription{Subscription::FromView{
                            window_, view_,
                            [f = std::forward<F>(f), observed](View& view, const AnyBox&, AppContext& app,
                                                               WindowId window, EntityId id) {
                              ViewContext cx(app, window, id);
                              f(detail::downcast_view<V>(view), observed, cx);
                            }}});
}

template <class V, class Work, class Done>
TaskHandle ViewContext::spawn(Work&& work, Done&& done) {
  using R = std::invoke_result_t<Work&>;
  // Both downcasts name view_task_mismatch, so a wrong view type and a wrong output type stop with
  // the same text.
  return app.template spawn_background<R>(
      ViewTaskCallback{window_, view_,
                       [done = std::forward<Done>(done)](View& view, AnyBox output, AppContext& app, WindowId window,
                                                         EntityId id) {
                         ViewContext cx(app, window, id);
                         done(detail::downcast_view<V>(view, detail::view_task_mismatch),
                              detail::take_value<R>(output, detail::view_task_mismatch), cx);
                       }},
      std::forward<Work>(work));
}

template <class V, class I, class ItemFn, class DoneFn>
StreamHandle ViewContext::spawn_stream(kivo::sync::Receiver<I> stream, ItemFn&& item, DoneFn&& done) {
  return app.spawn_stream(
      ViewStreamCallback{window_, view_,
                         [item = std::forward<ItemFn>(item)](View& view, AnyBox value, AppContext& app,
                                                             WindowId window, EntityId id) {
                           ViewContext cx(app, window, id);
                           item(detail::downcast_view<V>(view, detail::view_task_mismatch),
                                detail::take_value<I>(value, detail::view_task_mismatch), cx);
                         },
                         [done = std::forward<DoneFn>(done)](View& view, AppContext& app, WindowId window,
                                                             EntityId id) {
                           ViewContext cx(app, window, id);
                           done(detail::downcast_view<V>(view, detail::view_task_mismatch), cx);
                         }},
      std::move(stream));
}

}  // namespace kivoui::core
