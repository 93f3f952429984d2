/*
 * Sets up the settings system at launch and makes bulk changes to it afterwards. Registration puts
 * the store in place first, then the manager and the initializer, then the groups, and the
 * rendering options once the font and GPU groups they read exist. Failed disk writes come back
 * through a sink that reports them and can bring the setting in line with the stored value. The
 * last two functions use the registered singletons, so they must run after register_all: one
 * applies defaults for a user who is not yet onboarded, the other clears settings through the
 * manager.
 */
#include "settings/register_all.h"

#include <memory>

#include "errors/report_error.h"
#include "features/feature_flag.h"
#include "log.h"
#include "settings/accessibility.h"
#include "settings/active_ai_persisted_data.h"
#include "settings/ai.h"
#include "settings/alias_expansion.h"
#include "settings/alt_screen_reporting.h"
#include "settings/app_icon.h"
#include "settings/app_installation_detection.h"
#include "settings/block_list.h"
#include "settings/block_visibility.h"
#include "settings/changelog.h"
#include "settings/cloud_preferences.h"
#include "settings/code.h"
#include "settings/command_search.h"
#include "settings/debug.h"
#include "settings/editor.h"
#include "settings/emacs_bindings.h"
#include "settings/external_editor.h"
#include "settings/general_settings.h"
#include "settings/input.h"
#include "settings/input_mode.h"
#include "settings/keys_settings.h"
#include "settings/kivoify_settings.h"
#include "settings/ligature_settings.h"
#include "settings/native_preference.h"
#include "settings/pane.h"
#include "settings/privacy.h"
#include "settings/safe_mode_settings.h"
#include "settings/scroll.h"
#include "settings/selection.h"
#include "settings/session_settings.h"
#include "settings/shared_session_settings.h"
#include "settings/ssh.h"
#include "settings/tab_settings.h"
#include "settings/terminal_settings.h"
#include "settings/theme.h"
#include "settings/vim_banner.h"
#include "settings/window_settings.h"
#include "undo_close/settings.h"
#include "user_preferences/registration.h"

namespace kivo::settings {
namespace {

using kivoui::core::AppContext;
using kivo_core::settings::SettingsStore;
using kivo_core::settings::SettingsStoreModel;

// A failed disk write, back on the UI thread: the setting follows what the store holds.
void on_write_failed(const std::weak_ptr<kivoui::core::AppCell>& weak, const kivo_core::settings::WriteFailure& failure) {
  // The failure may arrive after the application has gone; the weak pointer then gives null and
  // the report is dropped.
  auto cell = weak.lock();
  if (!cell) return;
  auto app = cell->borrow_mut();
  // Paired with flush_effects at the end, so the changes made in between are flushed together; an
  // early return added between the two would skip that flush.
  app->begin_update();
  kivo_core::errors::report_error(
      {std::string(failure.was_removal ? "Failed to remove " : "Failed to write ") + failure.storage_key +
           " to storage",
       {failure.error.message()}},
      "kivo_core::settings");
  // A superseded failure is still reported, but the setting is not moved to failure.stored.
  if (!failure.superseded) {
    app->read_model(app->get_singleton_model<SettingsManager>()).follow_stored(failure.storage_key, failure.stored, *app);
  }
  app->flush_effects();
}

void register_store(AppContext& app) {
  // UserPreferencesModel must already be registered by the time this runs, since its store is what
  // SettingsStore is built on.
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> preferences =
      app.read_model(app.get_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>()).store;
  auto foreground = app.foreground_handle();
  // The callback holds its own copy of the foreground handle, because the store keeps running
  // after this function returns; tasks given to it are posted to the foreground.
  auto store = std::make_shared<SettingsStore>(
      std::move(preferences), [foreground](std::function<void()> task) { foreground->post(std::move(task)); });
  // Set before the store is published as a model, so writes made through the model already have a
  // sink. The capture is weak because the application holds the store through that model, and a
  // strong one would close an ownership cycle.
  store->set_failure_sink(
      [weak = app.weak_self()](const kivo_core::settings::WriteFailure& failure) { on_write_failed(weak, failure); });
  app.add_singleton_model<SettingsStoreModel>([&](auto&) { return SettingsStoreModel{std::move(store)}; });
}

void register_rendering_options(AppContext& app) {
  auto font_settings = app.get_singleton_model<font::FontSettings>();
  // A reference into the model, used only to fill initial, which copies the values before the new
  // singleton is added.
  const auto& gpu_settings = app.read_model(app.get_singleton_model<gpu::GPUSettings>());
  // The first value is 0 when the low-power GPU is preferred and 1 otherwise. Both GPU choices are
  // read once here; the subscription below follows only thin strokes.
  RenderingOptions initial{static_cast<std::uint8_t>(gpu_settings.get<gpu::PreferLowPowerGPU>() ? 0 : 1),
                           app.read_model(font_settings).get<font::UseThinStrokes>(),
                           gpu_settings.get<gpu::PreferredGraphicsBackend>()};
  auto options = app.add_singleton_model<RenderingOptions>([&](auto&) { return initial; });
  app.update_model(options, [&](RenderingOptions&, kivoui::core::ModelContext<RenderingOptions>& cx) {
    cx.subscribe<font::FontSettings::Event>(
        font_settings, [font_settings](RenderingOptions& o, const font::FontSettings::Event& event, auto& mcx) {
          // The group sends events for its other settings too, and those are ignored. The value is
          // read from the group through the handle, which is captured by copy because the handler
          // outlives this function.
          if (event.is<font::UseThinStrokes>()) {
            o.thin_strokes = mcx.app.read_model(font_settings).template get<font::UseThinStrokes>();
          }
        });
  });
}

}  // namespace

void register_all(AppContext& app) {
  // Comes before everything else here, so the store model exists when the first group registers.
  register_store(app);
  app.add_singleton_model<SettingsManager>([](auto&) { return SettingsManager{}; });
  app.add_singleton_model<SettingsInitializer>([](auto&) { return SettingsInitializer{}; });

  register_group<terminal::general_settings::GeneralSettings>(app);
  register_group<SessionSettings>(app);
  register_group<terminal::settings::TerminalSettings>(app);
  register_group<terminal::keys_settings::KeysSettings>(app);
  register_group<terminal::block_list_settings::BlockListSettings>(app);
  register_group<block_visibility::BlockVisibilitySettings>(app);
  register_group<debug::DebugSettings>(app);
  register_group<font::FontSettings>(app);
  register_group<workspace::tab_settings::TabSettings>(app);
  register_group<undo_close::UndoCloseSettings>(app);
  register_group<window_settings::WindowSettings>(app);
  terminal::safe_mode_settings::register_safe_mode_settings(app);
  register_group<pane::PaneSettings>(app);
  register_group<search::command_search::settings::CommandSearchSettings>(app);
  register_group<alias_expansion::AliasExpansionSettings>(app);
  register_group<code::CodeSettings>(app);
  register_group<terminal::ligature_settings::LigatureSettings>(app);
  register_group<gpu::GPUSettings>(app);
  register_group<changelog::ChangelogSettings>(app);
  register_group<ai::AISettings>(app);
  register_group<scroll::ScrollSettings>(app);
  register_group<select::SelectionSettings>(app);
  register_group<input_mode::InputModeSettings>(app);
  register_group<theme::ThemeSettings>(app);
  register_group<accessibility::AccessibilitySettings>(app);
  register_group<native_preference::NativePreferenceSettings>(app);
  register_group<cloud_preferences::CloudPreferencesSettings>(app);
  // Shares the TelemetryEnabled and CrashReportingEnabled storage keys with PrivacySettings, which
  // is registered further down and registers only its pattern list, leaving those keys to this
  // group.
  register_group<privacy::KivoDrivePrivacySettings>(app);
  register_group<app_installation_detection::UserAppInstallDetectionSettings>(app);
  register_group<app_icon::AppIconSettings>(app);
  register_group<util::file::external_editor::settings::ExternalEditorSettings>(app);
  // Has to follow the FontSettings and GPUSettings registrations above, as it looks up both
  // singletons and subscribes to the first.
  register_rendering_options(app);

  privacy::register_privacy_settings(app);
  // The groups the launch sequence registers after telemetry, in its order.
  register_group<editor::AppEditorSettings>(app);
  terminal::kivoify::settings::KivoifySettings::register_group(app);
  register_group<input::InputSettings>(app);
  register_group<terminal::alt_screen_reporting::AltScreenReporting>(app);
  register_group<ssh::SshSettings>(app);
  register_group<vim_banner::VimBannerSettings>(app);
  register_group<active_ai_persisted_data::ActiveAIPersistedData>(app);
  register_group<terminal::shared_session::settings::SharedSessionSettings>(app);
  register_group<emacs_bindings::EmacsBindingsSettings>(app);
}

void apply_new_user_defaults(AppContext& app, const SignedInUser& user) {
  // Goes on only when the flag is present and false. A user whose onboarding state is unknown is
  // treated like an onboarded one, so existing choices are not touched on a guess.
  if (!user.is_onboarded.has_value() || *user.is_onboarded) return;
  auto initializer = app.get_singleton_model<SettingsInitializer>();
  // The initializer's own value is neither read nor changed; its update is the scope in which the
  // settings below are written.
  app.update_model(initializer, [&](SettingsInitializer&, auto&) {
    auto log = log::get("kivo::settings::initializer");
    // A failed write is reported and the function carries on, so one default that cannot be set
    // does not hold back the next.
    auto report = [](const std::expected<void, SettingsError>& result) {
      if (!result) kivo_core::errors::report_error({result.error().display(), {}}, "kivo::settings::initializer");
    };
    using kivo_core::features::FeatureFlag;
    if (kivo_core::features::is_enabled(FeatureFlag::DefaultWaterfallMode)) {
      log->debug("Setting default input mode to waterfall for new user");
      auto group = app.get_singleton_model<input_mode::InputModeSettings>();
      // Only PinnedToBottom is replaced; with any other mode in place the setting stays as it is,
      // even for a new user.
      if (app.read_model(group).get<input_mode::InputModeState>() == input_mode::InputMode::PinnedToBottom) {
        report(set_setting<input_mode::InputModeSettings, input_mode::InputModeState>(app, input_mode::InputMode::Waterfall));
      }
    }
    if (kivo_core::features::is_enabled(FeatureFlag::DefaultDoraduvavoTheme)) {
      log->debug("Setting default theme to Doraduvavo for new user");
      auto group = app.get_singleton_model<theme::ThemeSettings>();
      // A theme the user already chose is kept.
      if (app.read_model(group).get<theme::Theme>() == theme::Theme::default_value()) {
        report(set_setting<theme::ThemeSettings, theme::Theme>(app, theme::ThemeKind::builtin(theme::ThemeKind::Kind::Doraduvavo)));
      }
    }
    log->debug("Setting default font size to 16px (12pt) for a new Linux user");
    // The value is in pixels: 16 at 96 per inch is 16 * 72 / 96 = 12 points. No feature flag gates
    // this step, unlike the two above.
    report(set_setting<font::FontSettings, font::MonospaceFontSize>(app, 16.0f));
  });
}

void clear_synced_settings(AppContext& app) {
  auto manager = app.get_singleton_model<SettingsManager>();
  // clear_all hands back its failures as a list, and each gets its own log line; the caller is not
  // told, so a logout or similar step that follows cannot depend on complete removal.
  for (const auto& failure : app.read_model(manager).clear_all(app)) {
    log::get("kivo::auth")->error("Failed to remove cloud synced setting from user defaults: {}", failure.display());
  }
}

}  // namespace kivo::settings
