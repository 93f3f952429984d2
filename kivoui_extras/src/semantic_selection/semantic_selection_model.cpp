// GCC 12 reports a false maybe-uninitialized inside the effect queue's std::variant when it
// inlines ModelContext::notify and emit here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "semantic_selection/semantic_selection_model.h"

#include "user_preferences/registration.h"

namespace kivoui_extras::semantic_selection {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;

void register_semantic_selection(AppContext& app) {
  // The preference store must be registered before this runs, because the model's initial values
  // come from it.
  auto& preferences = user_preferences::get(app);
  app.add_singleton_model<SemanticSelection>([&](auto&) { return SemanticSelection(preferences); });
}

const SemanticSelection& get(const AppContext& app) {
  // Gives read access only; changes go through the update functions below, so that observers hear
  // of them.
  return app.read_model(app.get_singleton_model<SemanticSelection>());
}

void toggle_smart_select(AppContext& app) {
  auto& preferences = user_preferences::get(app);
  // The update supplies the model's context, which is needed to notify. The preference store is
  // fetched beforehand and captured by reference.
  app.update_model(app.get_singleton_model<SemanticSelection>(),
                   [&](SemanticSelection& selection, ModelContext<SemanticSelection>& cx) {
                     // Changes the setting before notifying, so observers that read the model in
                     // response find the new value.
                     selection.toggle_smart_select(preferences);
                     cx.notify();
                   });
}

void reset_word_char_allowlist(AppContext& app) {
  auto& preferences = user_preferences::get(app);
  app.update_model(app.get_singleton_model<SemanticSelection>(),
                   [&](SemanticSelection& selection, ModelContext<SemanticSelection>& cx) {
                     // Follows the same order as the toggle: reset first, then notify.
                     selection.reset_word_char_allowlist(preferences);
                     cx.notify();
                   });
}

}  // namespace kivoui_extras::semantic_selection
