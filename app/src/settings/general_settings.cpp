/*
 * Reads and updates remembered interface state through the GeneralSettings singleton. Each writer
 * does its checks and writes inside one model update and reports failures instead of returning
 * them.
 */
#include "settings/general_settings.h"

#include "errors/report_error.h"

namespace kivo::terminal::general_settings {
namespace {

void report(const std::expected<void, kivo::settings::SettingsError>& result, std::string_view module) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, module);
}

// Callers must have checked that the count is above zero; nothing here stops it from going
// negative.
void count_down(GeneralSettings& settings, kivoui::core::ModelContext<GeneralSettings>& cx) {
  const std::int8_t count = settings.get<InputAutodetectionBannerRemainingCount>();
  report(settings.set<InputAutodetectionBannerRemainingCount>(static_cast<std::int8_t>(count - 1), cx),
         "kivo::terminal::input");
}

}  // namespace

bool offer_input_autodetection_banner(kivoui::core::AppContext& app, bool only_look) {
  return app.update_model(app.get_singleton_model<GeneralSettings>(), [&](GeneralSettings& settings, auto& cx) {
    // A dismissal wins over any remaining count. From the default of 3, three calls without
    // only_look return true and the fourth returns false.
    if (settings.get<InputAutodetectionBannerDismissed>() || settings.get<InputAutodetectionBannerRemainingCount>() < 1) {
      return false;
    }
    if (!only_look) count_down(settings, cx);
    return true;
  });
}

void command_ran_while_input_autodetection_banner_shown(kivoui::core::AppContext& app) {
  app.update_model(app.get_singleton_model<GeneralSettings>(), [](GeneralSettings& settings, auto& cx) {
    // Does not look at the dismissed flag; the test only keeps the count from dropping below zero.
    if (settings.get<InputAutodetectionBannerRemainingCount>() > 0) count_down(settings, cx);
  });
}

void record_welcome_tips(kivoui::core::AppContext& app, std::set<WelcomeTipFeature> used, bool completed) {
  app.update_model(app.get_singleton_model<GeneralSettings>(), [&](GeneralSettings& settings, auto& cx) {
    report(settings.set<WelcomeTipsFeaturesUsed>(std::move(used), cx), "kivo::resource_center");
    if (completed) report(settings.set<WelcomeTipsCompleted>(true, cx), "kivo::resource_center");
  });
}

bool restores_session(const kivoui::core::AppContext& app) {
  // Checked first so that the singleton is not requested before it is registered.
  if (!app.has_singleton_model<GeneralSettings>()) return true;
  return app.read_model(app.get_singleton_model<GeneralSettings>()).get<RestoreSession>();
}

}  // namespace kivo::terminal::general_settings
