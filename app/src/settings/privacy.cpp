/*
 * Passes the user's secret patterns on to secret redaction, at start-up and after each change to
 * the list. Registration creates the group first, then a singleton watcher whose subscription
 * reads the list afresh from the group.
 */
#include "settings/privacy.h"

#include "terminal/model/secrets.h"

namespace kivo::settings::privacy {
namespace {

// Holds the subscription through which secret redaction follows the user's patterns.
struct CustomSecretRegexWatcher {};

void install(const PrivacySettings& settings) {
  terminal::model::secrets::set_custom_secret_regexes(settings.get<CustomSecretRegexList>());
}

}  // namespace

void register_privacy_settings(kivoui::core::AppContext& app) {
  auto group = register_group<PrivacySettings>(app);
  // An empty list is skipped only here; the handler below has no such test, so emptying the list
  // later does reach redaction.
  if (!app.read_model(group).get<CustomSecretRegexList>().empty()) install(app.read_model(group));
  auto watcher = app.add_singleton_model<CustomSecretRegexWatcher>([](auto&) { return CustomSecretRegexWatcher{}; });
  app.update_model(watcher, [&](CustomSecretRegexWatcher&, kivoui::core::ModelContext<CustomSecretRegexWatcher>& cx) {
    cx.subscribe<PrivacySettings::Event>(
        group, [group](CustomSecretRegexWatcher&, const PrivacySettings::Event& event, auto& mcx) {
          if (event.template is<CustomSecretRegexList>()) install(mcx.app.read_model(group));
        });
  });
}

}  // namespace kivo::settings::privacy
