/*
 * Toggles copy on select inside a model update, which supplies the context the toggle takes, and
 * reports a failure instead of returning it.
 */
#include "settings/selection.h"

#include "errors/report_error.h"

namespace kivo::settings::select {

void toggle_copy_on_select(kivoui::core::AppContext& app) {
  app.update_model(app.get_singleton_model<SelectionSettings>(), [](SelectionSettings& settings, auto& cx) {
    if (auto toggled = settings.toggle<CopyOnSelect>(cx); !toggled) {
      kivo_core::errors::report_error({toggled.error().display(), {}}, "kivo");
    }
  });
}

}  // namespace kivo::settings::select
