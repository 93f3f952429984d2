// The one owner of all UI state: models, windows with their views, singletons, reference counts,
// the effect queue, action handlers, the keymap, presenters and per-window render bookkeeping.
//
// Contract:
// - UI thread only. The application keeps the context in a `RefCell`; platform callbacks and
//   tasks borrow it mutably through `weak_self`, and a conflicting borrow stops the program.
// - Every update raises `update_depth` and ends with exactly one `flush_effects`; only the
//   outermost flush drains the queue, releases dropped entities and brings windows up to date.
// - An entity is either in its map or taken out for the duration of one callback; touching it
//   meanwhile stops the program ("Circular model update", "circular model reference").
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "assets/asset_cache.h"
#include "core/action.h"
#include "core/any_box.h"
#include "core/executor.h"
#include "core/fallback_font_model.h"
#include "core/handles.h"
#include "core/ref_cell.h"
#include "core/render_dependencies.h"
#include "core/view.h"
#include "core/window_invalidation.h"
#include "fatal.h"
#include "fonts/cache.h"
#include "image_cache/image_cache.h"
#include "keymap/matcher.h"
#include "platform/window_manager.h"
#include "presenter/presenter.h"
#include "sync/channel.h"
#include "text_layout/text_layout.h"

namespace kivoui::core {

class AppContext;
using AppCell = RefCell<AppContext>;
template <class T>
class ModelContext;
class ViewContext;

// The type-erased model storage.
class AnyModel {
 public:
  virtual ~AnyModel() = default;
  virtual TypeId type() const = 0;
};

template <class T>
class ModelBox final : public AnyModel {
 public:
  template <class... Args>
  explicit ModelBox(Args&&... args) : value(std::forward<Args>(args)...) {}
  TypeId type() const override { return TypeId::of<T>(); }
  T value;
};

struct Window {
  std::optional<EntityId> focused_view;
  std::unordered_map<EntityId, std::unique_ptr<View>> views;
  std::optional<AnyViewHandle> root_view;
};

// Callbacks registered on an emitter (subscriptions) or an observed entity (observations).
struct Subscription {
  using ModelFn = std::function<void(AnyModel&, const AnyBox&, AppContext&, EntityId)>;
  using ViewFn = std::function<void(View&, const AnyBox&, AppContext&, WindowId, EntityId)>;
  using GlobalFn = std::function<void(const AnyBox&, AppContext&, EntityId)>;
  struct FromModel { EntityId subscriber; ModelFn callback; };
  struct FromView { WindowId window; EntityId view; ViewFn callback; };
  struct Global { GlobalFn callback; };
  std::variant<FromModel, FromView, Global> kind;
};

// Queued side effects of an update, run in order by the outermost flush.
struct Effect {
  struct Event { EntityId emitter; AnyBox value; };
  struct EntityNotification { EntityId entity; };
  struct ViewNotification { WindowId window; EntityId view; };
  struct Focus { WindowId window; EntityId view; };
  struct GlobalAction { std::string name; AnyBox action; };
  std::variant<Event, EntityNotification, ViewNotification, Focus, GlobalAction> kind;
};

// What closing a window keeps for reopening it. While the record lives, the window's views go on
// taking updates (their models and tasks still reach them) and are dropped with the record.
struct ClosedWindow {
  std::optional<Rect> bounds;
  std::shared_ptr<Window> window;
  std::unordered_map<EntityId, std::vector<Subscription>> subscriptions;
  std::unordered_map<EntityId, std::vector<Subscription>> observations;
  platform::FullscreenState fullscreen_state = platform::FullscreenState::Normal;
  platform::WindowOptions options;
};

// Handle of a spawned task; `abort` keeps a task that has not run yet from running.
class TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskId id, std::shared_ptr<std::atomic<bool>> aborted) : id_(id), aborted_(std::move(aborted)) {}
  TaskId id() const { return id_; }
  void abort() {
    if (aborted_) aborted_->store(true);
  }

 private:
  TaskId id_ = 0;
  std::shared_ptr<std::atomic<bool>> aborted_;
};

// How a spawned stream ended, as its done signal reports it.
enum class StreamOutcome { running, completed, cancelled };
class StreamHandle {
 public:
  StreamHandle(TaskId id, std::shared_ptr<StreamOutcome> outcome) : id_(id), outcome_(std::move(outcome)) {}
  TaskId id() const { return id_; }
  StreamOutcome outcome() const { return *outcome_; }

 private:
  TaskId id_;
  std::shared_ptr<StreamOutcome> outcome_;  // UI thread only
};

struct ModelTaskCallback {
  EntityId model;
  std::function<void(AnyModel&, AnyBox, AppContext&, EntityId)> callback;
};
struct ModelStreamCallback {
  EntityId model;
  std::function<void(AnyModel&, AnyBox, AppContext&, EntityId)> item;
  std::function<void(AnyModel&, AppContext&, EntityId)> done;
};
struct ViewTaskCallback {
  WindowId window;
  EntityId view;
  std::function<void(View&, AnyBox, AppContext&, WindowId, EntityId)> callback;
};
struct ViewStreamCallback {
  WindowId window;
  EntityId view;
  std::function<void(View&, AnyBox, AppContext&, WindowId, EntityId)> item;
  std::function<void(View&, AppContext&, WindowId, EntityId)> done;
};
using TaskCallback = std::variant<ModelTaskCallback, ModelStreamCallback, ViewTaskCallback, ViewStreamCallback>;

using TypedActionHandler = std::function<void(View&, const Action&, AppContext&, WindowId, EntityId)>;
using NamedActionHandler = std::function<bool(View&, const AnyBox&, AppContext&, WindowId, EntityId)>;
using GlobalActionHandler = std::function<void(const AnyBox&, AppContext&)>;

struct AppOptions {
  std::unique_ptr<platform::PlatformServices> platform;
  // Line layout for text elements (the font backend); absent in contexts without fonts.
  std::shared_ptr<text_layout::TextLayout> text_layout;
  // The font source of the font cache; a backend without loaded fonts when absent. It also lays
  // text out unless `text_layout` is given.
  std::unique_ptr<fonts::FontBackend> font_backend;
  // Compiled-in asset bytes by path; the bundled files when absent.
  assets::AssetProvider asset_provider;
  std::unique_ptr<platform::WindowSystem> window_system;
  bool lazy_scene_building = false;
  unsigned background_threads = std::thread::hardware_concurrency();
};

class AppContext {
 public:
  explicit AppContext(AppOptions options);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // ---- Update bracket and effects ----
  void begin_update() { ++update_depth_; }
  void flush_effects();
  std::uint64_t update_depth() const { return update_depth_; }
  bool is_flushing() const { return flushing_; }
  void queue_effect(Effect effect) { pending_effects_.push_back(std::move(effect)); }

  // ---- Models ----
  template <class T, class Build>
  ModelHandle<T> add_model(Build&& build);
  template <class T, class Build>
  ModelHandle<T> add_singleton_model(Build&& build);
  template <class T, class F>
  decltype(auto) update_model(const ModelHandle<T>& handle, F&& f);
  template <class T>
  const T& read_model(const ModelHandle<T>& handle) const;
  template <class T>
  ModelHandle<T> get_singleton_model() const;
  template <class T>
  bool has_singleton_model() const {
    return singletons_.contains(TypeId::of<T>());
  }
  bool has_model(EntityId id) const { return models_.contains(id); }
  std::size_t model_count() const { return models_.size(); }

  // ---- Views and windows ----
  template <class V, class Build>
  std::pair<WindowId, ViewHandle<V>> add_window(platform::WindowOptions options, Build&& build_root);
  // A view type with `static void register_type(AppContext&)` registers its action handlers and
  // key bindings there, once: when its first view is created, or earlier when the launch calls
  // this so that the user's keybinding file, applied next, can rebind them.
  template <class V>
  void register_view_type();
  template <class V, class Build>
  ViewHandle<V> add_view(WindowId window, Build&& build);
  template <class V, class F>
  decltype(auto) update_view(const ViewHandle<V>& handle, F&& f);
  template <class V>
  const V& read_view(const ViewHandle<V>& handle) const;
  template <class V>
  std::optional<ViewHandle<V>> view_handle(WindowId window, EntityId view) const;
  std::expected<elements::ElementPtr, std::string> render_view(WindowId window, EntityId view) const;
  bool has_view(WindowId window, EntityId view) const;
  const Window* window(WindowId id) const;
  std::optional<EntityId> root_view_id(WindowId window) const;
  std::optional<EntityId> focused_view(WindowId window) const;
  std::vector<WindowId> window_ids() const;
  void focus(WindowId window, EntityId view);
  bool view_contains_focus(WindowId window, EntityId view) const;
  void notify_view(WindowId window, EntityId view);
  void invalidate_view(WindowId window, EntityId view);
  void mark_all_views_updated(WindowId window);
  WindowInvalidation take_window_invalidation(WindowId window);
  WindowInvalidation pending_window_invalidation(WindowId window) const;
  bool has_pending_invalidation(WindowId window) const;
  // Whether the window is open (deep links ask before they act on one).
  bool has_window(WindowId id) const { return window(id) != nullptr; }
  // Whether an open window still has a frame to render; false for any other id. The integration
  // driver waits on it.
  bool window_has_pending_frame(WindowId id) const { return has_window(id) && has_pending_invalidation(id); }
  void update_windows();
  void request_frame_at(WindowId window, Instant due);
  // After a frame of `window`: downloads the fallback families its text missed; once a family is
  // loaded, what was computed without it is forgotten and `window` gets a new frame.
  void load_pending_fallback_fonts(WindowId window);
  // The end of one family's download (its files already read from the asset cache).
  void finish_fallback_font_task(WindowId window, const fonts::PendingFallback& pending,
                                 const std::vector<fonts::SharedBytes>& font_data);
  std::shared_ptr<RefCell<presenter::Presenter>> presenter(WindowId window) const;
  platform::PlatformWindow* platform_window(WindowId window) const;
  void keymap_bypass(WindowId window, bool bypass);

  // ---- Frames and window callbacks ----
  void redraw_frame(WindowId window, std::optional<WindowInvalidation> invalidation);
  std::shared_ptr<const scene::Scene> build_window_frame(WindowId window);
  void frame_drawn(WindowId window);
  bool on_window_event(WindowId window, const event::Event& event);
  void on_window_resized(WindowId window);
  void on_window_moved(WindowId window, Rect bounds);
  std::optional<platform::CaretPosition> focused_caret_position(WindowId window);
  bool dispatch_event(WindowId window, const event::Event& event);
  void close_window(WindowId window);
  void reopen_closed_window(ClosedWindow record);
  std::optional<Rect> window_bounds(WindowId window) const;
  // Where a new main window goes: over the active window (cascading) unless a rectangle is asked
  // for that no open window already occupies exactly.
  std::pair<platform::WindowOptions::Bounds, std::uint8_t> new_window_placement(std::optional<Rect> requested) const;
  std::optional<Rect> remembered_window_bounds() const { return remembered_window_bounds_; }
  // Opens a window beside the parent that lists the parent's view tree; nothing happens while
  // the parent has no presenter, root view or recorded bounds. Returns the new window.
  std::optional<WindowId> open_view_tree_debugger(WindowId parent);
  bool is_debugger_window(WindowId window) const { return debugger_windows_.contains(window); }
  // The family of the framework's own text (the debugger's rows): the one set here, else the
  // bundled Roboto, loaded on first use; none when no font could be loaded.
  std::optional<fonts::FamilyId> default_font_family();
  void set_default_font_family(fonts::FamilyId family) { default_font_family_ = family; }
  void set_window_closed_callback(std::function<void(std::optional<ClosedWindow>, AppContext&)> f) {
    window_closed_callback_ = std::move(f);
  }
  void set_next_frame_hook(std::function<void(AppContext&)> hook) { next_frame_hook_ = std::move(hook); }
  void set_frame_drawn_hook(std::function<void(AppContext&, WindowId)> hook) { frame_drawn_hook_ = std::move(hook); }
  void set_window_hook(std::function<void(AppContext&, WindowId)> hook) { window_hook_ = std::move(hook); }
  void set_event_hook(std::function<void(const event::Event&, const AppContext&)> hook) { event_hook_ = std::move(hook); }
  void set_metrics_sender(std::optional<kivo::sync::Sender<std::uint64_t>> sender);
  std::uint64_t redraw_count(WindowId window) const;

  // ---- Actions ----
  template <class V, class A, class F>
  void add_action(F&& handler);
  template <class V, class F>
  void add_named_action(std::string name, F&& handler);
  void add_global_action(std::string name, GlobalActionHandler handler);
  // `f(const Arg&, AppContext&)`; an argument of another type is logged and the action does nothing.
  template <class Arg, class F>
  void add_global_action(std::string name, F&& f);
  std::vector<EntityId> responder_chain(WindowId window) const;
  std::vector<EntityId> chain_from(WindowId window, EntityId view) const;
  void dispatch_action(WindowId window, EntityId view, const Action& action);
  bool dispatch_action_any(WindowId window, const std::vector<EntityId>& chain, const Action& action);
  bool dispatch_action_with_result(WindowId window, EntityId view, const std::string& name, const AnyBox& argument);
  bool dispatch_action_on_path(WindowId window, const std::vector<EntityId>& chain, const std::string& name,
                               const AnyBox& argument);
  void dispatch_global_action(const std::string& name, const AnyBox& argument);
  std::expected<std::vector<keymap::KeymapContext>, std::string> keymap_contexts_for_chain(
      WindowId window, const std::vector<EntityId>& chain) const;
  std::vector<keymap::BindingRef> key_bindings_for_view(WindowId window, EntityId view) const;
  std::optional<keymap::BindingRef> binding_for_custom_tag(keymap::CustomTag tag,
                                                           const std::vector<keymap::KeymapContext>& contexts) const;
  std::expected<bool, std::string> dispatch_keystroke(WindowId window, const std::vector<EntityId>& chain,
                                                      const keymap::Keystroke& keystroke, bool composing);
  std::expected<bool, std::string> dispatch_standard_action_on_chain(event::StandardAction action, WindowId window,
                                                                     const std::vector<EntityId>& chain);
  void dispatch_standard_action(WindowId window, event::StandardAction action);
  void notify_user_interaction(WindowId window, const std::vector<EntityId>& chain);
  // ---- Global shortcuts: keystrokes that reach the application from anywhere on the desktop ----
  // Binds `keystroke` (meta read as alt) to a global action and asks the platform to listen for
  // it; nothing happens where the desktop offers no global shortcuts.
  void register_global_shortcut(keymap::Keystroke keystroke, std::string action, AnyBox argument);
  void unregister_global_shortcut(const keymap::Keystroke& keystroke);
  // Runs the action bound to `keystroke`, if any; the binding stays.
  void dispatch_global_shortcut(const keymap::Keystroke& keystroke);
  keymap::Matcher& keymap() { return matcher_; }
  const keymap::Matcher& keymap() const { return matcher_; }

  // ---- Tasks ----
  TaskId register_task(TaskCallback callback);
  std::expected<void, std::string> complete_spawned_task(TaskId task, AnyBox output);
  void finish_stream_task(TaskId task);
  void drop_task(TaskId task) { task_callbacks_.erase(task); }
  // Runs `work` on the background executor; its result comes back through `complete_spawned_task`.
  template <class R, class Work>
  TaskHandle spawn_background(TaskCallback callback, Work&& work);
  template <class Item>
  StreamHandle spawn_stream(TaskCallback callback, kivo::sync::Receiver<Item> stream);
  bool has_task(TaskId task) const { return task_callbacks_.contains(task); }

  // ---- Accessors ----
  ForegroundExecutor& foreground() { return *foreground_; }
  // Stops the background workers before the process exits; later spawns are dropped.
  void stop_background_workers() { background_->shutdown(); }
  const std::shared_ptr<ForegroundExecutor>& foreground_handle() const { return foreground_; }
  platform::PlatformServices& platform() { return *platform_; }
  const std::shared_ptr<CountBlock>& ref_counts() const { return ref_counts_; }
  std::uint64_t entity_count(EntityId id) const;
  const scene::SceneOptions& scene_options() const { return scene_options_; }
  std::weak_ptr<AppCell> weak_self() const { return weak_self_; }
  void set_weak_self(std::weak_ptr<AppCell> self) { weak_self_ = std::move(self); }
  bool lazy_scene_building() const { return lazy_scene_building_; }
  // Set once by the launch, before the first window opens.
  void set_lazy_scene_building(bool on) { lazy_scene_building_ = on; }
  text_layout::TextLayout* text_layout() const { return text_layout_.get(); }
  // The framework's singletons, each read through its registered handle.
  fonts::Cache& font_cache() const;
  assets::AssetCache& asset_cache() const;
  image_cache::ImageCache& image_cache() const;
  const std::optional<std::pair<WindowId, EntityId>>& cursor_owner() const { return cursor_owner_; }

 private:
  friend class ViewContext;
  template <class T>
  friend class ModelContext;

  struct FrameTimer {
    Instant due;
    WindowId window;
    TimerHandle task;
  };

  // Effects.
  void release_dropped_entities();
  void deliver_event(EntityId emitter, const AnyBox& value);
  void deliver_notification(EntityId entity);
  void deliver(std::unordered_map<EntityId, std::vector<Subscription>>& map, EntityId source, const AnyBox* value);
  void subscribe(EntityId emitter, Subscription s) { subscriptions_[emitter].push_back(std::move(s)); }
  void observe(EntityId observed, Subscription s) { observations_[observed].push_back(std::move(s)); }

  // Runs `f(view)` with the view taken out of its window; false when the window or view is missing.
  template <class F>
  bool with_view_taken(WindowId window, EntityId view, F&& f);
  void insert_view(WindowId window, EntityId id, std::unique_ptr<View> view);
  void register_window(WindowId window, platform::WindowOptions options);
  platform::WindowCallbacks make_window_callbacks(WindowId window);
  void render_invalidated_window(WindowId window, WindowInvalidation invalidation);
  void redispatch_last_mouse_move(WindowId window);
  bool dispatch_event_to_presenter(WindowId window, const event::Event& event);
  void apply_event_result(WindowId window, presenter::EventResult result, std::uint8_t input_kind);
  void apply_frame_result(WindowId window, const presenter::FrameResult& frame);
  std::optional<presenter::FrameResult> build_and_store_scene(WindowId window);
  template <class T, class F>
  decltype(auto) update_model_box(EntityId id, F&& f);
  void update_window_manager(const std::function<std::optional<platform::WindowManager::Event>(platform::WindowManager&)>& f);
  // The views of an open window, or of a closed one whose record is held; null for neither.
  Window* views_window(WindowId id);
  const Window* views_window(WindowId id) const;

  std::unordered_map<EntityId, std::unique_ptr<AnyModel>> models_;
  std::unordered_map<TypeId, AnyModelHandle> singletons_;
  std::unordered_map<WindowId, Window> windows_;
  // Closed windows whose records are held for reopening.
  std::unordered_map<WindowId, std::weak_ptr<Window>> detached_windows_;
  std::shared_ptr<CountBlock> ref_counts_;
  std::unique_ptr<platform::PlatformServices> platform_;
  std::shared_ptr<text_layout::TextLayout> text_layout_;
  bool lazy_scene_building_;

  std::uint64_t update_depth_ = 1;
  bool flushing_ = false;
  std::deque<Effect> pending_effects_;
  std::unordered_map<EntityId, std::vector<Subscription>> subscriptions_;
  std::unordered_map<EntityId, std::vector<Subscription>> observations_;

  std::unordered_map<TypeId, std::unordered_map<TypeId, TypedActionHandler>> typed_action_handlers_;
  std::unordered_map<TypeId, std::unordered_map<std::string, std::vector<NamedActionHandler>>> named_view_action_handlers_;
  std::unordered_map<std::string, std::vector<GlobalActionHandler>> global_action_handlers_;
  keymap::Matcher matcher_;
  struct GlobalShortcut {
    std::string action;
    AnyBox argument;
  };
  std::vector<std::pair<keymap::Keystroke, GlobalShortcut>> global_shortcuts_;

  std::unordered_map<WindowId, std::shared_ptr<RefCell<presenter::Presenter>>> presenters_;
  std::unordered_map<WindowId, WindowInvalidation> window_invalidations_;
  std::unordered_map<WindowId, std::function<void(AppContext&, WindowId, WindowInvalidation)>> window_renderers_;
  std::unordered_set<WindowId> keymap_bypass_windows_;
  std::unordered_map<WindowId, Rect> window_bounds_;
  std::unordered_map<WindowId, platform::WindowOptions> window_options_;
  std::unordered_set<WindowId> debugger_windows_;
  std::optional<fonts::FamilyId> default_font_family_;
  std::optional<Rect> remembered_window_bounds_;
  std::unordered_map<WindowId, std::optional<event::MouseMoved>> last_mouse_moves_;
  std::unordered_map<WindowId, std::vector<std::function<void(AppContext&)>>> frame_drawn_callbacks_;
  std::unordered_map<WindowId, std::uint64_t> redraw_counts_;
  std::function<void(const event::Event&, const AppContext&)> event_hook_;
  std::function<void(AppContext&)> next_frame_hook_;
  std::function<void(AppContext&, WindowId)> frame_drawn_hook_;
  std::function<void(AppContext&, WindowId)> window_hook_;
  std::function<void(std::optional<ClosedWindow>, AppContext&)> window_closed_callback_;
  std::optional<kivo::sync::Sender<std::uint64_t>> metrics_sender_;
  std::optional<std::pair<WindowId, EntityId>> cursor_owner_;

  std::unordered_map<TaskId, TaskCallback> task_callbacks_;
  // Closes each stream still polled; a poller keeps itself alive through its channel until then.
  std::unordered_map<TaskId, std::function<void()>> stream_closers_;
  std::unordered_map<TimerId, TimerHandle> view_timers_;
  std::unordered_map<TimerId, FrameTimer> frame_timers_;
  std::shared_ptr<ForegroundExecutor> foreground_;
  std::unique_ptr<BackgroundExecutor> background_;
  std::weak_ptr<AppCell> weak_self_;
  scene::SceneOptions scene_options_{1, 2, 6};

  // One registration step of construction: the model goes into the map, the update ends with a
  // flush, and the registry keeps the only handle.
  template <class T, class... Args>
  void register_framework_singleton(Args&&... args);
  template <class T>
  T& singleton_value() const;
  std::unordered_set<TypeId> registered_view_types_;
};

// What a model's update closure receives: the context and the model's id.
template <class T>
class ModelContext {
 public:
  ModelContext(AppContext& app, EntityId id) : app(app), id_(id) {}

  EntityId id() const { return id_; }
  ModelHandle<T> handle() const { return ModelHandle<T>::create(app.ref_counts(), id_); }
  // Observers run and dependent windows render again at the next flush.
  void notify() { app.queue_effect(Effect{Effect::EntityNotification{id_}}); }
  template <class E>
  void emit(E event) {
    app.queue_effect(Effect{Effect::Event{id_, AnyBox::make(std::move(event))}});
  }
  // `f(T&, const E&, ModelContext<T>&)` for every event the other model emits.
  template <class E, class Other, class F>
  void subscribe(const ModelHandle<Other>& emitter, F&& f);
  // `f(T&, EntityId observed, ModelContext<T>&)` for every notification of the other entity.
  template <class F>
  void observe(EntityId observed, F&& f);
  // Runs `work()` on a background thread and `done(T&, R, ModelContext<T>&)` on the UI thread.
  template <class Work, class Done>
  TaskHandle spawn(Work&& work, Done&& done);
  // Calls `item(T&, I, cx)` for each item in order, then `done(T&, cx)` when the stream ends.
  template <class I, class ItemFn, class DoneFn>
  StreamHandle spawn_stream(kivo::sync::Receiver<I> stream, ItemFn&& item, DoneFn&& done);

  AppContext& app;

 private:
  EntityId id_;
};

// What a view's callbacks and typed action handlers receive.
class ViewContext {
 public:
  ViewContext(AppContext& app, WindowId window, EntityId view) : app(app), window_(window), view_(view) {}

  WindowId window_id() const { return window_; }
  EntityId view_id() const { return view_; }
  template <class V>
  ViewHandle<V> handle() const { return ViewHandle<V>::create(app.ref_counts(), window_, view_); }
  void notify() { app.notify_view(window_, view_); }
  void focus_self() { app.queue_effect(Effect{Effect::Focus{window_, view_}}); }
  void focus(EntityId view) { app.queue_effect(Effect{Effect::Focus{window_, view}}); }
  template <class E>
  void emit(E event) {
    app.queue_effect(Effect{Effect::Event{view_, AnyBox::make(std::move(event))}});
  }
  template <class V, class E, class Other, class F>
  void subscribe(const ModelHandle<Other>& emitter, F&& f) {
    subscribe_to<V, E>(emitter.id(), std::forward<F>(f));
  }
  // `f(V&, const E&, ViewContext&)` for every event of the entity (a model or a view of this
  // window); every event it emits must be an `E`.
  template <class V, class E, class F>
  void subscribe_to(EntityId emitter, F&& f);
  template <class V, class F>
  void observe(EntityId observed, F&& f);
  template <class V, class Work, class Done>
  TaskHandle spawn(Work&& work, Done&& done);
  template <class V, class I, class ItemFn, class DoneFn>
  StreamHandle spawn_stream(kivo::sync::Receiver<I> stream, ItemFn&& item, DoneFn&& done);
  template <class A>
  void dispatch_action(const A& action) { app.dispatch_action(window_, view_, action); }

  AppContext& app;

 private:
  WindowId window_;
  EntityId view_;
};

}  // namespace kivoui::core

#include "core/app_context_impl.h"
