// GCC 12 reports a false maybe-uninitialized inside the effect queue's std::variant when it
// inlines ModelContext::notify and emit here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "appearance/appearance_model.h"

namespace kivoui_extras::appearance {

using kivo_core::ui::appearance::AppearanceEvent;
using kivoui::core::AppContext;
using kivoui::core::ModelContext;

namespace {

// Views are marked window by window, so a window opened later is not covered by this call.
void mark_every_view_updated(AppContext& app) {
  for (auto window : app.window_ids()) app.mark_all_views_updated(window);
}

}  // namespace

void register_appearance(Appearance appearance, AppContext& app) {
  // The callback moves out of a parameter it holds by reference, so it has to run before this
  // function returns, and only once.
  app.add_singleton_model<Appearance>([&](auto&) { return std::move(appearance); });
}

// Looks up the singleton on each call, so register_appearance has to come first.
const Appearance& get(const AppContext& app) { return app.read_model(app.get_singleton_model<Appearance>()); }

void set_theme(kivo_core::ui::theme::KivoTheme theme, AppContext& app) {
  app.update_model(app.get_singleton_model<Appearance>(), [&](Appearance& appearance, ModelContext<Appearance>& cx) {
    // The setter's result describes the change and becomes the event's content. The event goes out
    // after the new theme is stored and the views are marked, so a handler that reads the model
    // finds the new theme.
    auto changed = appearance.set_theme(std::move(theme));
    mark_every_view_updated(cx.app);
    cx.emit(AppearanceEvent{changed});
    cx.notify();
  });
}

// Code that must follow the ratio has to subscribe to the event, since observers are not called
// from here.
void set_line_height_ratio(float ratio, AppContext& app) {
  app.update_model(app.get_singleton_model<Appearance>(), [&](Appearance& appearance, ModelContext<Appearance>& cx) {
    auto changed = appearance.set_line_height_ratio(ratio);
    mark_every_view_updated(cx.app);
    cx.emit(AppearanceEvent{changed});
  });
}

}  // namespace kivoui_extras::appearance
