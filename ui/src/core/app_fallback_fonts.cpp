// Downloading the fallback families that a frame found missing, then laying out again what was
// computed without them.
#include "core/app_context.h"
#include "log.h"

namespace kivoui::core {

namespace {

// Fetches the font files of families that layout found missing and refreshes what was drawn
// without them. For each pending family, load_pending_fallback_fonts starts asset loads and
// creates a shared FallbackFontTask that counts the files still loading. When the count reaches
// zero the task is posted to the foreground executor, reads the bytes back from the asset cache
// and calls finish_fallback_font_task. That registers the family once, forgets the cached lookups
// that missed it and asks the window for a frame.
auto logger() { return kivo::log::get("kivoui::core::app"); }

using FontBytes = std::vector<std::uint8_t>;

// One family's download: its requests, its files, and the files still loading.
struct FallbackFontTask {
  fonts::PendingFallback pending;
  // Held weakly, like the executor, so an unfinished download does not keep the application alive;
  // run then finds no cell and does nothing.
  std::weak_ptr<AppCell> app;
  WindowId window;
  std::weak_ptr<ForegroundExecutor> foreground;
  int waiting = 0;  // UI thread only, like the load signals that lower it

  void start(const std::vector<std::shared_ptr<assets::LoadSignal>>& signals, std::shared_ptr<FallbackFontTask> self) {
    // The full count is set before any callback is registered. With three signals it goes 3, 2, 1,
    // 0 and only the third posts, even if one fires during registration.
    waiting = static_cast<int>(signals.size());
    if (waiting == 0) return post(std::move(self));
    for (const auto& signal : signals) {
      // A signal fires while the context is borrowed, so the run itself is posted.
      signal->on_ready([self] {
        if (--self->waiting == 0) self->post(self);
      });
    }
  }

  void post(std::shared_ptr<FallbackFontTask> self) {
    if (auto executor = foreground.lock()) executor->post([self = std::move(self)] { self->run(); });
  }

  void run() {
    auto cell = app.lock();
    if (!cell) return;
    auto cx = cell->borrow_mut();
    cx->finish_fallback_font_task(window, pending, font_data(*cx));
  }

  // Loads the same URLs again to read their finished state from the cache. A file that failed or
  // was evicted is logged and skipped, so the family can still load from the files that remain.
  std::vector<fonts::SharedBytes> font_data(AppContext& cx) const {
    std::vector<fonts::SharedBytes> data;
    for (const std::string& url : pending.first.urls) {
      auto state = cx.asset_cache().load_async<FontBytes>(assets::AssetSource::url(url, false));
      if (auto* loaded = std::get_if<assets::AssetState<FontBytes>::Loaded>(&state.value)) {
        data.push_back(loaded->value);
      } else if (std::holds_alternative<assets::AssetState<FontBytes>::Evicted>(state.value)) {
        logger()->warn("Unable to load requested fallback font because it was evicted");
      } else if (auto* failed = std::get_if<assets::AssetState<FontBytes>::FailedToLoad>(&state.value)) {
        logger()->warn("Unable to load requested fallback font: {}", failed->error->display());
      } else {
        logger()->error("Fallback font asset should not be in a loading state");
      }
    }
    return data;
  }
};

}  // namespace

void AppContext::load_pending_fallback_fonts(WindowId window) {
  std::vector<fonts::PendingFallback> pending = font_cache().take_pending_fallbacks();
  for (fonts::PendingFallback& family : pending) {
    std::vector<std::shared_ptr<assets::LoadSignal>> signals;
    for (const std::string& url : family.first.urls) {
      auto state = asset_cache().load_async<FontBytes>(assets::AssetSource::url(url, false));
      // A file that has already finished adds no signal; if none is loading, start posts the task
      // at once.
      if (!state.is_loading()) continue;
      auto& loading = std::get<assets::AssetState<FontBytes>::Loading>(state.value);
      if (auto signal = asset_cache().when_loaded(loading.handle)) signals.push_back(std::move(*signal));
    }
    auto task = std::make_shared<FallbackFontTask>(
        FallbackFontTask{std::move(family), weak_self_, window, std::weak_ptr(foreground_)});
    task->start(signals, task);
  }
}

void AppContext::finish_fallback_font_task(WindowId window, const fonts::PendingFallback& pending,
                                           const std::vector<fonts::SharedBytes>& font_data) {
  const std::string& name = pending.first.name;
  // Returning here leaves the cached glyphs and layouts as they are and requests no frame.
  if (font_data.empty()) {
    logger()->warn("Failed to load any fonts for the family {}", name);
    return;
  }
  auto cache = get_singleton_model<fonts::Cache>();
  // An earlier task may already have loaded this family. Loading and the event are then skipped,
  // but this task's own requests must still be forgotten below.
  if (!font_cache().loaded_fallback_family(name)) {
    auto loaded = update_model(cache, [&](fonts::Cache& c, auto&) {
      auto family = c.backend().load_family_from_bytes(name, font_data);
      if (family) c.add_loaded_fallback_family(name, *family);
      return family;
    });
    if (!loaded) {
      logger()->warn("Unable to load fallback family from bytes: {}", loaded.error().message);
      return;
    }
    update_model(get_singleton_model<FallbackFontModel>(),
                 [&](FallbackFontModel&, ModelContext<FallbackFontModel>& mc) { mc.emit(FallbackFamilyLoaded{name}); });
  }
  // Cached results computed without the family would otherwise be reused, so each is dropped and
  // the next frame looks it up again.
  for (const fonts::PendingRequest& request : pending.second) {
    if (const auto* glyph = std::get_if<fonts::PendingGlyphLookup>(&request)) {
      update_model(cache, [&](fonts::Cache& c, auto&) { c.forget_glyph(glyph->font, glyph->ch); });
    } else if (auto presenter_cell = presenter(window)) {
      presenter_cell->borrow_mut()->text_layouts().forget_text(std::get<fonts::PendingTextLayout>(request).text);
    }
  }
  window_invalidations_[window].frame_requested = true;
  update_windows();
}

}  // namespace kivoui::core
