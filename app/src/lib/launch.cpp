/*
 * Takes the launch state apart and moves its pieces into the application. The preferences and
 * crash-recovery state become singleton models first, because initialize_app reads the former and
 * installs a frame hook that looks up the latter. The interval timer travels as a local through
 * initialize_app, which marks phases on it and then makes it a model too; later marks go through
 * the mark helper. URLs are handled last, once actions, bindings and models are in place.
 * Meanwhile a list of type names collects the registration order for one debug line at the end.
 */
#include "lib/launch.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app_services/crash_recovery.h"
#include "app_services/crash_reporting.h"
#include "app_services/single_instance.h"
#include "app_services/url_scheme.h"
#include "app_services/uri/uri.h"
#include "channel/state.h"
#include "core/app_context_impl.h"
#include "experiments/client_experiments.h"
#include "experiments/server_experiments.h"
#include "features/feature_flag.h"
#include "keyboard/custom_keybindings.h"
#include "pane_group/terminal_pane.h"
#include "root_view/root_view.h"
#include "log.h"
#include "logging/logging.h"
#include "paths/paths.h"
#include "secure_storage/registration.h"
#include "semantic_selection/semantic_selection_model.h"
#include "settings/register_all.h"
#include "settings/selection.h"
#include "settings/session_settings.h"
#include "system/info/system_info.h"
#include "terminal/history.h"
#include "terminal/ssh/install_tmux_block.h"
#include "user_config/user_config.h"
#include "user_preferences/registration.h"

#ifndef KIVO_VERSION
#define KIVO_VERSION "0.0.0"
#endif

namespace kivo::launch {
namespace {

using kivoui::core::AppContext;
using interval_timer::IntervalTimer;

std::vector<std::string>& order() {
  static std::vector<std::string> names;
  return names;
}

// Registers nothing itself: it only appends the type's name, so each call has to follow the real
// registration directly, or the logged order no longer matches the true one.
template <class T>
void registered() {
  order().push_back(kivoui::TypeId::of<T>().name());
}

using kivo_core::features::FeatureFlag;

// Turns rendering features on by feature flag or by experiment group, whichever says yes; nothing
// here turns one off.
void decide_rendering_experiments(const std::string& experiment_id, AppContext& app) {
  auto channel = kivo_core::channel::ChannelState::channel();
  // The Integration channel skips only lazy scene building; the flat storage choice below is made
  // on every channel.
  if (channel != kivo_core::channel::Channel::Integration) {
    if (kivo_core::features::is_enabled(FeatureFlag::LazySceneBuilding) ||
        experiments::resolve_group(experiments::lazy_scene_building(), experiment_id, channel) == "Experiment") {
      kivo::log::get("kivo")->info("Enabling use of lazy scene building");
      app.set_lazy_scene_building(true);
    }
  }
  auto flat = [&] { return experiments::resolve_group(experiments::flat_storage(), experiment_id, channel); };
  auto group = flat();
  // OneVisibleRowExperiment passes both this test and the next, so it sets both flags, while
  // LongerBlocksExperiment by itself sets FlatStorage alone.
  if (kivo_core::features::is_enabled(FeatureFlag::FlatStorage) || group == "Experiment" ||
      group == "LongerBlocksExperiment" || group == "OneVisibleRowExperiment") {
    kivo::log::get("kivo")->info("Enabling flat storage");
    kivo_core::features::set_enabled(FeatureFlag::FlatStorage, true);
  }
  if (kivo_core::features::is_enabled(FeatureFlag::MaximizeFlatStorage) || flat() == "OneVisibleRowExperiment") {
    kivo_core::features::set_enabled(FeatureFlag::MaximizeFlatStorage, true);
  }
}

// Leaves the caller's timer moved-from, since the IntervalTimer model takes over its contents near
// the end. Each mark names the phase just finished: its marginal time runs from the mark before
// it.
void initialize_app(IntervalTimer& timer, AppContext& app) {
  auto app_id = kivo_core::channel::ChannelState::app_id().to_string();
  kivoui_extras::secure_storage::register_secure_storage(app_id, kivo_core::paths::data_dir(), app);
  registered<kivoui_extras::secure_storage::SecureStorageModel>();
  user_config::register_kivo_config(app);
  registered<user_config::KivoConfig>();
  settings::register_all(app);
  settings::add_agent_mode_chip_to_saved_prompt(app);
  timer.mark("READ_USER_DEFAULTS_AND_INITIALIZE_SETTINGS");
  crash_reporting::set_up(app);
  timer.mark("INIT_CRASH_REPORTING");

  auto& preferences = kivoui_extras::user_preferences::get(app);
  experiments::load_overrides(preferences);
  std::string experiment_id = experiments::experiment_id(preferences);

  kivo::log::get("kivo")->info("Starting kivo with channel state {} and version Some(\"{}\")",
                               kivo_core::channel::ChannelState::debug_description(), KIVO_VERSION);

  decide_rendering_experiments(experiment_id, app);

  // The frame hooks go in whether or not a user is signed in: a window that draws must always
  // stop the standby child, or it would take over after a normal run.
  app.set_frame_drawn_hook([](AppContext& cx, kivoui::WindowId window) {
    root_view::note_frame_drawn(window);
    // Looked up at each frame rather than captured, as the hook outlives this function.
    // on_launched registers CrashRecovery before calling initialize_app, so the model is there.
    cx.update_model(cx.get_singleton_model<crash_recovery::CrashRecovery>(),
                    [&](crash_recovery::CrashRecovery& recovery, auto&) { recovery.on_frame_rendered(window); });
  });
  // The hook must not capture `timer`: by the time a frame is drawn, that reference names a
  // moved-from local of on_launched that may be gone, and the marks live in the model.
  app.set_next_frame_hook([](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<IntervalTimer>(), [](IntervalTimer& t, auto&) {
      t.mark("FIRST_FRAME_DRAWN");
      // The report the "App Startup" event carries; telemetry is not kept yet, so it is logged.
      std::string marks;
      for (const auto& entry : t.report()) {
        marks += (marks.empty() ? "" : ", ") + entry.name + "=" + std::to_string(entry.cumulative_duration_ms) + "ms";
      }
      kivo::log::get("kivo::launch")->debug("Start-up marks: {}", marks);
    });
  });
  timer.mark("INITIALIZE_TELEMETRY_COLLECTION");

  app_services::register_single_instance_manager(app);
  registered<app_services::SingleInstanceManager>();

  // The actions and key bindings of every view type, in their fixed order: the pane groups, the
  // workspace and the root view, the terminal view, then the SSH blocks.
  root_view::register_actions(app);
  terminal::view::register_terminal_view_actions(app);
  terminal::view::register_key_bindings(app);
  pane_group::install_terminal_pane_factory(app);
  app.add_global_action("app:toggle_user_ps1", [](const kivoui::AnyBox&, AppContext& cx) { settings::toggle_user_ps1(cx); });
  app.add_global_action("app:toggle_copy_on_select",
                        [](const kivoui::AnyBox&, AppContext& cx) { settings::select::toggle_copy_on_select(cx); });
  terminal::ssh::register_install_tmux_block_actions(app);
  app.keymap().add_fixed_bindings(terminal::ssh::ssh_block_key_bindings());

  kivoui_extras::semantic_selection::register_semantic_selection(app);
  registered<kivo_core::semantic_selection::SemanticSelection>();

  timer.mark("SQLITE_INITIALIZED");
  app.add_singleton_model<experiments::ServerExperiments>([](auto&) {
    experiments::ServerExperiments model;
    model.apply_from_server({});  // the stored set, were the database kept
    return model;
  });
  registered<experiments::ServerExperiments>();
  // No command database is kept yet, so History starts without stored commands.
  terminal::history::register_history(app);
  registered<terminal::history::History>();
  {
    // The last input event is the user's last activity, which the hourly resource report needs.
    auto last_input = std::make_shared<std::atomic<std::int64_t>>(0);
    // Both callbacks outlive this block, so they share ownership of the counter. It holds raw
    // system_clock ticks, turned back below in the same unit; before the first event it is 0, the
    // start of 1970. Relaxed order is enough because no other data is published through it.
    app.set_event_hook([last_input](const kivoui::event::Event&, const AppContext&) {
      last_input->store(std::chrono::system_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    });
    system::info::register_system_info(app, [last_input] {
      return std::chrono::system_clock::time_point(
          std::chrono::system_clock::duration(last_input->load(std::memory_order_relaxed)));
    });
  }
  registered<system::info::SystemInfo>();
  // The last mark made through the local timer: the next statement moves it away, so a mark placed
  // further down has to go through the model.
  timer.mark("SINGLETON_MODELS_REGISTERED");
  app.add_singleton_model<IntervalTimer>([&](auto&) { return std::move(timer); });
  registered<IntervalTimer>();

  // Both the outer result and the string inside it must be present before the value is used;
  // otherwise no override is applied.
  if (auto stored = kivoui_extras::user_preferences::get(app).read_value("SshTmuxWrapperOverride"); stored && *stored) {
    kivo_core::features::apply_ssh_tmux_wrapper_override((*stored)->c_str());
  }
}

// Needs the IntervalTimer model, so it can be called only once initialize_app has registered it.
void mark(AppContext& app, std::string_view name) {
  app.update_model(app.get_singleton_model<IntervalTimer>(), [&](IntervalTimer& timer, auto&) { timer.mark(name); });
}

}  // namespace

void on_launched(LaunchState state, AppContext& app) {
  // Disk work and the desktop's helper run beside the launch.
  std::thread([] {
    // The thread captures nothing, so it may outlive this call; nobody waits for it, and nothing
    // below may rely on its work being done.
    logging::rotate_logs();
    app_services::register_url_scheme();
  }).detach();

  kivoui_extras::user_preferences::register_user_preferences(std::move(state.user_preferences), app);
  registered<kivoui_extras::user_preferences::UserPreferencesModel>();
  app.add_singleton_model<crash_recovery::CrashRecovery>(
      [&](auto&) { return crash_recovery::CrashRecovery(std::move(state.crash_recovery)); });
  registered<crash_recovery::CrashRecovery>();

  IntervalTimer timer = std::move(state.interval_timer);
  initialize_app(timer, app);
  // Decided after initialize_app, so a model that reads this flag while it is being built there
  // does not see the experiment's choice.
  if (experiments::resolve_group(experiments::improved_palette_search(),
                                 experiments::experiment_id(kivoui_extras::user_preferences::get(app)),
                                 kivo_core::channel::ChannelState::channel()) == "ImprovedPaletteSearchExperiment") {
    kivo_core::features::set_enabled(FeatureFlag::UseFullTextSearchIndex, true);
  }

  mark(app, "APP_LAUNCHED");
  keyboard::load_custom_keybindings(app);
  mark(app, "KEYBINDINGS_LOADED");
  // Always dispatched; its snapshot would come from the database, which is not kept yet.
  app.dispatch_global_action("root_view:open_from_restored", kivoui::AnyBox{});
  for (auto& url : state.args.urls) uri::handle_incoming_url(std::move(url), app);
  // Opens a default window only if neither the restore action nor a URL has produced one, so
  // starting with a URL that opens a window does not add a second.
  if (app.window_ids().empty()) app.dispatch_global_action(uri::actions::open_new, kivoui::AnyBox{});
  mark(app, "WINDOWS_CREATED");

  std::string names;
  for (const auto& name : order()) names += (names.empty() ? "" : ", ") + name;
  kivo::log::get("kivo::launch")->debug("Registered singleton models in order: {}", names);
}

}  // namespace kivo::launch
