/*
 * Runs the UI state's update cycle: changes queue effects, and the outermost flush_effects
 * delivers them, destroys entities whose handles are gone and then brings windows up to date.
 * Construction registers the framework's singletons, which the accessors read later. While
 * callbacks run, their list is out of its map, and so is the model or view being called, so a
 * callback can register more without disturbing the loop. Focus changes and view notifications
 * share the window table and collect what must be drawn again per window in window_invalidations_.
 */
#include "core/app_context.h"

#include <utility>

#include "assets/bundled_files.h"
#include "log.h"

namespace kivoui::core {

namespace {

// Copies the compiled-in bytes into a vector the caller owns; a failed lookup passes its error
// through unchanged.
assets::AssetProvider bundled_assets() {
  return [](const std::string& path) -> std::expected<std::vector<std::uint8_t>, std::string> {
    auto bytes = assets::bundled_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  };
}

}  // namespace

AppContext::AppContext(AppOptions options)
    : ref_counts_(std::make_shared<CountBlock>()),
      platform_(options.platform ? std::move(options.platform) : std::make_unique<platform::PlatformServices>()),
      text_layout_(std::move(options.text_layout)),
      lazy_scene_building_(options.lazy_scene_building),
      foreground_(std::make_shared<ForegroundExecutor>()),
      background_(std::make_unique<BackgroundExecutor>(options.background_threads)) {
  // update_depth starts at 1; each registration ends with a flush, so it is raised again before
  // the next one and is 0 afterwards.
  auto font_backend = options.font_backend ? std::move(options.font_backend) : std::make_unique<fonts::FontBackend>();
  // Read before the move below, which leaves font_backend null. The layout pointer made from it
  // has no control block, so it never frees the backend.
  fonts::FontBackend* backend = font_backend.get();
  register_framework_singleton<fonts::Cache>(std::move(font_backend));
  // The cache owns the backend for the context's whole life.
  if (!text_layout_) text_layout_ = std::shared_ptr<text_layout::TextLayout>(std::shared_ptr<void>(), backend);
  begin_update();
  register_framework_singleton<platform::WindowManager>(std::move(options.window_system));
  begin_update();
  assets::AssetExecutors executors{
      [foreground = std::weak_ptr(foreground_)](std::function<void()> task) {
        // The weak pointer means a task posted after the executor is gone is dropped instead of
        // keeping the executor alive.
        if (auto executor = foreground.lock()) executor->post(std::move(task));
      },
      [background = background_.get()](std::function<void()> task) { background->spawn(std::move(task)); }};
  auto asset_cache = assets::AssetCache::create(
      options.asset_provider ? std::move(options.asset_provider) : bundled_assets(), std::move(executors));
  register_framework_singleton<std::shared_ptr<assets::AssetCache>>(asset_cache);
  begin_update();
  register_framework_singleton<image_cache::ImageCache>();
  // The captured address stays valid while the model exists, because the map holds each model box
  // by unique_ptr and moving the pointer does not move the box. The image cache must therefore be
  // registered before this step.
  asset_cache->set_renderings_forgetter(
      [images = &singleton_value<image_cache::ImageCache>()](const assets::AssetSource& source) {
        images->remove_asset(source);
      });
  begin_update();
  register_framework_singleton<FallbackFontModel>();
}

fonts::Cache& AppContext::font_cache() const { return singleton_value<fonts::Cache>(); }

// Tries the remembered family, then one the backend already knows by name, then the bundled files.
// Only success is remembered, so after a failure the next call tries again.
std::optional<fonts::FamilyId> AppContext::default_font_family() {
  if (default_font_family_) return default_font_family_;
  static constexpr std::string_view name = "Roboto";
  if (auto loaded = font_cache().backend().family_id_for_name(name)) return default_font_family_ = *loaded;
  std::vector<fonts::SharedBytes> faces;
  for (std::string_view face : {"Regular", "Bold", "Italic", "BoldItalic"}) {
    auto bytes = assets::bundled_file("bundled/fonts/roboto/Roboto-" + std::string(face) + ".ttf");
    // A face that is missing from the bundle is skipped, so the family can load with fewer than
    // four faces.
    if (bytes) faces.push_back(std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end()));
  }
  auto family = update_model(get_singleton_model<fonts::Cache>(), [&](fonts::Cache& cache, auto&) {
    return cache.backend().load_family_from_bytes(std::string(name), faces);
  });
  if (!family) {
    kivo::log::get("kivoui::core::app")->error("Could not load the default font family: {}", family.error().message);
    return std::nullopt;
  }
  return default_font_family_ = *family;
}
assets::AssetCache& AppContext::asset_cache() const { return *singleton_value<std::shared_ptr<assets::AssetCache>>(); }
image_cache::ImageCache& AppContext::image_cache() const { return singleton_value<image_cache::ImageCache>(); }

AppContext::~AppContext() {
  // Views and models may hold handles; drop windows first so their views go before the models.
  windows_.clear();
  // The singleton handles go before the models they point to, while the reference counts are still
  // alive to record their release.
  presenters_.clear();
  singletons_.clear();
  models_.clear();
  // The closers run from a local copy of the map, so one that reaches back into stream_closers_
  // cannot upset this loop.
  for (auto& [task, close] : std::exchange(stream_closers_, {})) close();
}

// Only the call that brings the depth to 0 outside a running flush does the work. With two nested
// updates the inner call goes from 2 to 1 and returns, and the outer goes from 1 to 0 and drains.
// A callback's own update goes from 0 to 1 and back to 0, but returns because flushing_ is set;
// its effects join the queue this loop is draining.
void AppContext::flush_effects() {
  if (update_depth_ == 0) kivo::fatal("flush_effects without a matching update");
  if (--update_depth_ != 0 || flushing_) return;
  flushing_ = true;
  release_dropped_entities();
  while (!pending_effects_.empty()) {
    // Taken off the queue before it runs, since callbacks append to the same deque.
    Effect effect = std::move(pending_effects_.front());
    pending_effects_.pop_front();
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Effect::Event>) {
            deliver_event(e.emitter, e.value);
          } else if constexpr (std::is_same_v<E, Effect::EntityNotification>) {
            deliver_notification(e.entity);
          } else if constexpr (std::is_same_v<E, Effect::ViewNotification>) {
            // Marks the view for drawing without calling its observers; notify_view does both.
            invalidate_view(e.window, e.view);
          } else if constexpr (std::is_same_v<E, Effect::Focus>) {
            focus(e.window, e.view);
          } else {
            dispatch_global_action(e.name, e.action);
          }
        },
        effect.kind);
    // Releasing after every effect keeps the next one from reaching an entity that this one let
    // go.
    release_dropped_entities();
  }
  // Cleared before the windows are updated, so that an update made from there drains its own
  // effects.
  flushing_ = false;
  update_windows();
}

void AppContext::deliver_event(EntityId emitter, const AnyBox& value) { deliver(subscriptions_, emitter, &value); }

void AppContext::deliver_notification(EntityId entity) { deliver(observations_, entity, nullptr); }

// Calls each subscription of one source in order and keeps those whose subscriber still exists.
// The list is extracted first, so a callback that registers on the same source creates a new map
// entry and leaves the list being walked alone.
void AppContext::deliver(std::unordered_map<EntityId, std::vector<Subscription>>& map, EntityId source,
                         const AnyBox* value) {
  auto node = map.extract(source);
  if (node.empty()) return;
  static const AnyBox no_value;
  const AnyBox& argument = value ? *value : no_value;
  std::vector<Subscription>& list = node.mapped();
  // Survivors are compacted in place; the node goes back into the map without allocating. Only
  // when a callback registers on the same source does the order fall back to appending each
  // survivor right after its own call, so that what a callback added comes before it.
  std::size_t kept = 0;
  bool appended = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Subscription& s = list[i];
    bool survives = std::visit(
        [&](auto& kind) -> bool {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, Subscription::Global>) {
            kind.callback(argument, *this, source);
            return true;
          } else if constexpr (std::is_same_v<K, Subscription::FromModel>) {
            // A subscriber whose last handle went earlier in this delivery counts as gone.
            bool dropped;
            {
              // The lock ends before the callback runs, because the callback may ask for
              // entity_count, which takes the same mutex.
              std::lock_guard lock(ref_counts_->mutex);
              dropped = ref_counts_->counts.is_dropped_model(kind.subscriber);
            }
            if (dropped) return false;
            // The model is out of the map during its callback, so has_model is false for it
            // meanwhile. A subscriber that is not found loses its subscription.
            auto model = models_.extract(kind.subscriber);
            if (model.empty()) return false;
            kind.callback(*model.mapped(), argument, *this, kind.subscriber);
            auto back = models_.insert(std::move(model));
            // If the id was filled again during the callback, the box that was taken out replaces
            // the newer one.
            if (!back.inserted) back.position->second = std::move(back.node.mapped());
            return true;
          } else {
            bool window_survived = false;
            bool ran = with_view_taken(kind.window, kind.view, [&](View& view) {
              kind.callback(view, argument, *this, kind.window, kind.view);
              // Checked after the callback, which may have closed the window. A closed window
              // whose record is still held counts as present, so its views keep their
              // subscriptions.
              window_survived = views_window(kind.window) != nullptr;
            });
            return ran && window_survived;
          }
        },
        s.kind);
    if (!appended) {
      // For a list A, B, C where B registers D, the map holds D after B's call. The merge makes it
      // A, D, then B and C are appended, giving A, D, B, C. Since kept never exceeds i, the merge
      // does not move the entry just called.
      if (auto added = map.find(source); added != map.end()) {
        // Survivors so far, then what was added, then this one.
        std::vector<Subscription> merged;
        for (std::size_t k = 0; k < kept; ++k) merged.push_back(std::move(list[k]));
        for (auto& a : added->second) merged.push_back(std::move(a));
        added->second = std::move(merged);
        appended = true;
      }
    }
    if (!survives) continue;
    if (appended) {
      map[source].push_back(std::move(s));
    } else {
      if (kept != i) list[kept] = std::move(s);
      ++kept;
    }
  }
  if (appended) return;
  // Cuts off the moved-from and dead entries. If nothing is left, the node is not put back and the
  // source has no entry.
  list.resize(kept);
  if (!list.empty()) map.insert(std::move(node));
}

// Repeats until a pass finds nothing dropped. The counts are locked only while the dropped ids are
// taken, and the entities are destroyed after the lock is released.
void AppContext::release_dropped_entities() {
  while (true) {
    RefCounts::Dropped dropped;
    {
      std::lock_guard lock(ref_counts_->mutex);
      dropped = ref_counts_->counts.take_dropped();
    }
    if (dropped.empty()) return;
    for (EntityId id : dropped.models) {
      auto model = models_.extract(id);
      model = {};  // its drop may release further handles, picked up by the next pass
      subscriptions_.erase(id);
      observations_.erase(id);
    }
    for (const ViewKey& key : dropped.views) {
      auto w = windows_.find(key.window);
      if (w != windows_.end() && w->second.focused_view == key.view) {
        // Focus moves to the root while the dropped view is still in its window, so that view can
        // hear its blur. A dropped root has no fallback and is skipped.
        if (auto root = root_view_id(key.window); root && *root != key.view) focus(key.window, *root);
      }
      subscriptions_.erase(key.view);
      observations_.erase(key.view);
      // Looked up again because the focus callbacks above may have changed windows_.
      w = windows_.find(key.window);
      if (w != windows_.end()) {
        WindowInvalidation& inv = window_invalidations_[key.window];
        inv.removed.insert(key.view);
        inv.updated.erase(key.view);
        // The view leaves the map first and is destroyed afterwards, so its destructor runs with
        // the map already consistent. Views of closed windows are not touched here; they go with
        // their record.
        auto view = w->second.views.extract(key.view);
        view = {};
      }
      RenderDependencyTracker::current().forget_view(key.window, key.view);
    }
  }
}

std::uint64_t AppContext::entity_count(EntityId id) const {
  std::lock_guard lock(ref_counts_->mutex);
  return ref_counts_->counts.count(id);
}

// ---- Views and windows ----

Window* AppContext::views_window(WindowId id) {
  return const_cast<Window*>(std::as_const(*this).views_window(id));
}

const Window* AppContext::views_window(WindowId id) const {
  if (auto it = windows_.find(id); it != windows_.end()) return &it->second;
  auto held = detached_windows_.find(id);
  // The record holds the window; while a caller runs, the record outlives the call.
  return held == detached_windows_.end() ? nullptr : held->second.lock().get();
}

// Stops the program when the window is neither open nor held for reopening. A view already stored
// under the id is replaced.
void AppContext::insert_view(WindowId window, EntityId id, std::unique_ptr<View> view) {
  Window* w = views_window(window);
  if (!w) kivo::fatal("Window does not exist");
  w->views.insert_or_assign(id, std::move(view));
}

bool AppContext::has_view(WindowId window, EntityId view) const {
  const Window* w = views_window(window);
  return w && w->views.contains(view);
}

// Finds open windows only, unlike views_window, which also finds closed ones whose record is held.
const Window* AppContext::window(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

std::vector<WindowId> AppContext::window_ids() const {
  std::vector<WindowId> ids;
  for (const auto& [id, w] : windows_) ids.push_back(id);
  return ids;
}

std::optional<EntityId> AppContext::root_view_id(WindowId window) const {
  auto it = windows_.find(window);
  if (it == windows_.end() || !it->second.root_view) return std::nullopt;
  return it->second.root_view->id();
}

std::optional<EntityId> AppContext::focused_view(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : it->second.focused_view;
}

std::expected<elements::ElementPtr, std::string> AppContext::render_view(WindowId window, EntityId view) const {
  auto w = windows_.find(window);
  if (w == windows_.end()) return std::unexpected(std::string("window not found"));
  auto v = w->second.views.find(view);
  if (v == w->second.views.end()) return std::unexpected(std::string("view not found"));
  auto& tracker = RenderDependencyTracker::current();
  // Dependencies from the previous render are forgotten first, so the tracker keeps only what this
  // render reads. The current view must be reset afterwards, or later reads would be charged to
  // it.
  tracker.forget_view(window, view);
  tracker.set_current_view(ViewKey{window, view});
  elements::ElementPtr tree = v->second->render(*this);
  tracker.set_current_view(std::nullopt);
  return tree;
}

void AppContext::notify_view(WindowId window, EntityId view) {
  window_invalidations_[window].updated.insert(view);
  queue_effect(Effect{Effect::EntityNotification{view}});
}

// Queues no effect, so observers are not told and nothing is drawn until windows are next updated.
void AppContext::invalidate_view(WindowId window, EntityId view) { window_invalidations_[window].updated.insert(view); }

void AppContext::mark_all_views_updated(WindowId window) {
  auto w = windows_.find(window);
  if (w == windows_.end()) return;
  std::unordered_set<EntityId> all;
  for (const auto& [id, v] : w->second.views) all.insert(id);
  // Replaces the set of updated views and leaves the recorded removals in place.
  window_invalidations_[window].updated = std::move(all);
}

void AppContext::focus(WindowId window, EntityId view) {
  auto w = windows_.find(window);
  if (w != windows_.end() && w->second.focused_view == view) return;
  begin_update();
  std::optional<EntityId> old;
  // The new focus is stored before any callback runs, so focused_view already names the new view
  // while the old one hears its blur.
  if (w != windows_.end()) old = std::exchange(w->second.focused_view, view);

  // `old` and its ancestors hear the blur, then `view` and its ancestors the focus.
  auto tell_chain = [&](EntityId subject, bool gained) {
    bool present = with_view_taken(window, subject, [&](View& v) {
      ViewContext cx(*this, window, subject);
      gained ? v.on_focus(std::nullopt, cx) : v.on_blur(std::nullopt, cx);
    });
    if (!present) return;
    std::vector<EntityId> chain = chain_from(window, subject);
    // Walks from the nearest ancestor outwards, skipping the subject at the end of the chain. For
    // root, panel, editor with editor as subject, panel is told first and then root. Without a
    // presenter the chain is empty and only the subject is told.
    for (auto it = chain.rbegin() + (chain.empty() ? 0 : 1); it != chain.rend(); ++it) {
      EntityId ancestor = *it;
      with_view_taken(window, ancestor, [&](View& v) {
        ViewContext cx(*this, window, ancestor);
        gained ? v.on_focus(subject, cx) : v.on_blur(subject, cx);
      });
    }
  };
  if (old) tell_chain(*old, false);
  platform_->focus_changed(window);
  tell_chain(view, true);
  flush_effects();
}

// A focused view contains its own focus, as it is part of its chain.
bool AppContext::view_contains_focus(WindowId window, EntityId view) const {
  auto focused = focused_view(window);
  if (!focused || !presenters_.contains(window)) return false;
  auto chain = chain_from(window, *focused);
  return std::find(chain.begin(), chain.end(), view) != chain.end();
}

std::vector<EntityId> AppContext::chain_from(WindowId window, EntityId view) const {
  auto p = presenters_.find(window);
  if (p == presenters_.end()) return {};
  return p->second->borrow()->ancestors(view);
}

// The returned pointer shares ownership, so the presenter outlives its removal from the map while
// a caller holds it.
std::shared_ptr<RefCell<presenter::Presenter>> AppContext::presenter(WindowId window) const {
  auto it = presenters_.find(window);
  return it == presenters_.end() ? nullptr : it->second;
}

platform::PlatformWindow* AppContext::platform_window(WindowId window) const {
  return read_model(get_singleton_model<platform::WindowManager>()).window(window);
}

void AppContext::keymap_bypass(WindowId window, bool bypass) {
  if (bypass) {
    keymap_bypass_windows_.insert(window);
  } else {
    keymap_bypass_windows_.erase(window);
  }
}

std::optional<Rect> AppContext::window_bounds(WindowId window) const {
  auto it = window_bounds_.find(window);
  return it == window_bounds_.end() ? std::nullopt : std::optional(it->second);
}

void AppContext::set_metrics_sender(std::optional<kivo::sync::Sender<std::uint64_t>> sender) {
  metrics_sender_.reset();  // the previous sender is released first
  metrics_sender_ = std::move(sender);
}

std::uint64_t AppContext::redraw_count(WindowId window) const {
  auto it = redraw_counts_.find(window);
  return it == redraw_counts_.end() ? 0 : it->second;
}

// The event that f returns is queued and reaches subscribers at a flush, not inside f. The manager
// is taken out while f runs, so f must not call platform_window, which reads the same model.
void AppContext::update_window_manager(
    const std::function<std::optional<platform::WindowManager::Event>(platform::WindowManager&)>& f) {
  update_model(get_singleton_model<platform::WindowManager>(), [&](platform::WindowManager& manager, ModelContext<platform::WindowManager>& cx) {
    if (auto change = f(manager)) cx.emit(std::move(*change));
  });
}

}  // namespace kivoui::core
