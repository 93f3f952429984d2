#include "root_view/root_view.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "app_services/uri/uri.h"
#include "appearance/terminal_font.h"
#include "core/app_context_impl.h"
#include "elements/container.h"
#include "features/feature_flag.h"
#include "lib/interval_timer.h"
#include "log.h"
#include "terminal/input/input.h"
#include "presenter/presenter.h"
#include "root_view/quake_mode.h"
#include "root_view/saved_state.h"
#include "settings/font.h"
#include "settings/general_settings.h"
#include "settings/window_settings.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/local_tty/terminal_manager.h"
#include "windowing/native/native_window.h"
#include "windowing/native/window_registry.h"
#include "settings/keys_settings.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"
#include "voice/voice_input.h"
#include "workspace/undo_close_stack.h"

namespace kivo::root_view {
namespace {

auto logger() { return kivo::log::get("kivo::root_view"); }

// Only a desktop window can be minimized or resized; a window without one ignores these.
kivoui::windowing::native::NativeWindow* native_window(const kivoui::core::AppContext& app, kivoui::WindowId window) {
  if (!app.has_singleton_model<kivoui::platform::WindowManager>()) return nullptr;
  return dynamic_cast<kivoui::windowing::native::NativeWindow*>(
      app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).window(window));
}

// Shows the window and gives it the focus; a test application has no desktop windows.
void activate_window(kivoui::core::AppContext& app, kivoui::WindowId window) {
  if (!app.has_singleton_model<kivoui::platform::WindowManager>()) return;
  app.update_model(app.get_singleton_model<kivoui::platform::WindowManager>(),
                   [&](kivoui::platform::WindowManager& manager, auto&) {
                     if (auto* registry = dynamic_cast<kivoui::windowing::native::NativeWindowRegistry*>(&manager.system()))
                       registry->show_window(window);
                   });
}

template <class F>
void add_window_action(kivoui::core::AppContext& app, std::string name, F operation) {
  app.add_named_action<RootView>(std::move(name), [operation](RootView&, const kivoui::AnyBox&,
                                                               kivoui::core::ViewContext& cx) {
    if (auto* window = native_window(cx.app, cx.window_id())) operation(*window);
    return true;
  });
}

void register_bindings(kivoui::core::AppContext& app) {
  using kivoui::keymap::BindingDescription;
  using kivoui::keymap::Trigger;
  using P = kivoui::keymap::ContextPredicate;
  using Kind = RootViewWindowAction::Kind;
  app.add_action<RootView, RootViewWindowAction>(
      [](RootView& root, const RootViewWindowAction& action, kivoui::core::ViewContext& cx) {
        root.handle_action(action, cx);
      });
  const auto act = [](Kind kind) { return std::make_shared<RootViewWindowAction>(kind); };
  const auto with = [](P left, const char* id) { return P::and_(std::move(left), P::identifier(id)); };
  const P root = P::identifier("RootView");
  const P editor = with(root, "Quake_Mode_Editor");
  // Without keys: they name the actions for the key-binding list and a user's own bindings.
  using kivoui::keymap::FixedBinding;
  app.keymap().add_fixed_bindings({
      FixedBinding::unbound("Hide All Windows", act(Kind::ShowOrHideNonQuakeModeWindows),
                            with(root, "Activation_Hotkey_Enabled")),
      FixedBinding::unbound("Show Dedicated Hotkey Window", act(Kind::ToggleQuakeModeWindow),
                            P::and_(editor, P::negate(P::identifier("Quake_Window_Open")))),
      FixedBinding::unbound("Hide Dedicated Hotkey Window", act(Kind::ToggleQuakeModeWindow),
                            with(editor, "Quake_Window_Open")),
  });
  kivoui::keymap::EditableBinding fullscreen("root_view:toggle_fullscreen", BindingDescription{"Toggle fullscreen", std::nullopt},
                                             Trigger::keys("f11"), P::always(), act(Kind::ToggleFullscreen));
  fullscreen.group = "navigation";
  app.keymap().add_editable_bindings({std::move(fullscreen)});
}

// The window the user was in last: the desktop's active window, else the last one opened.
std::optional<kivoui::WindowId> last_used_window(const kivoui::core::AppContext& app) {
  const auto ids = app.window_ids();
  if (ids.empty()) return std::nullopt;
  if (app.has_singleton_model<kivoui::platform::WindowManager>()) {
    auto active = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).system().active_window();
    if (active && std::ranges::find(ids, *active) != ids.end()) return active;
  }
  return ids.back();
}

// Puts `command` into the input of the workspace's active tab. It is only typed there: the user
// reads it and runs it.
void type_in_active_input(kivoui::core::AppContext& app, const kivoui::core::ViewHandle<workspace::Workspace>& workspace,
                          const std::string& command) {
  if (auto input = app.read_view(workspace).active_input(app)) {
    app.update_view(*input, [&](terminal::input::Input& in, kivoui::core::ViewContext& icx) { in.set_buffer_text(command, icx); });
  }
}

void insert_in_new_tab(kivoui::core::AppContext& app, const std::string& command) {
  std::optional<kivoui::WindowId> window = last_used_window(app);
  if (window && app.root_view_id(*window)) {
    auto root = app.view_handle<RootView>(*window, *app.root_view_id(*window));
    if (!root) return;
    app.update_view(app.read_view(*root).workspace(), [](workspace::Workspace& w, kivoui::core::ViewContext& wcx) {
      w.add_tab(std::nullopt, wcx);
    });
  } else {
    window = open_new_window(app, std::nullopt);
    if (!window_opened(app, *window)) return;
  }
  auto root = app.view_handle<RootView>(*window, *app.root_view_id(*window));
  if (!root) return;
  // The new tab is the active one: the command lands where the user is looking.
  type_in_active_input(app, app.read_view(*root).workspace(), command);
}

}  // namespace

std::string RootViewWindowAction::debug() const {
  switch (kind) {
    case Kind::ToggleQuakeModeWindow: return "ToggleQuakeModeWindow";
    case Kind::ShowOrHideNonQuakeModeWindows: return "ShowOrHideNonQuakeModeWindows";
    case Kind::ToggleFullscreen: return "ToggleFullscreen";
  }
  return "ToggleFullscreen";
}

RootView::RootView(workspace::WindowOpenSource source, kivoui::core::ViewContext& cx)
    : workspace_(cx.app.add_view<workspace::Workspace>(
          cx.window_id(), [&](kivoui::core::ViewContext& wcx) { return workspace::Workspace(std::move(source), wcx); })) {}

kivoui::elements::ElementPtr RootView::render(const kivoui::core::AppContext& app) const {
  const auto& theme_settings = app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>());
  auto window = std::make_unique<kivoui::elements::Container>(std::make_unique<kivoui::presenter::ChildView>(workspace_.id()));
  window->with_background(themes::scene_fill(themes::current_theme(theme_settings).theme.background));
  return window;
}

kivoui::keymap::KeymapContext RootView::keymap_context(const kivoui::core::AppContext& app) const {
  namespace keys = terminal::keys_settings;
  kivoui::keymap::KeymapContext context;
  context.add("RootView");
  if (quake_window_open()) context.add("Quake_Window_Open");
  const auto& keys_settings = app.read_model(app.get_singleton_model<keys::KeysSettings>());
  if (keys_settings.get<keys::QuakeModeEnabled>()) context.add("Quake_Mode_Editor");
  if (keys_settings.get<keys::ActivationHotkeyEnabled>()) context.add("Activation_Hotkey_Enabled");
  return context;
}

void RootView::handle_action(const RootViewWindowAction& action, kivoui::core::ViewContext& cx) {
  switch (action.kind) {
    case RootViewWindowAction::Kind::ToggleQuakeModeWindow: toggle_quake_mode_window(cx.app); break;
    case RootViewWindowAction::Kind::ShowOrHideNonQuakeModeWindows: show_or_hide_non_quake_mode_windows(cx.app); break;
    case RootViewWindowAction::Kind::ToggleFullscreen:
      if (auto* window = native_window(cx.app, cx.window_id())) window->toggle_fullscreen();
      break;
  }
}

void RootView::on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) {
  // The window took the focus: it belongs in the workspace.
  if (!focused) cx.focus(workspace_.id());
}

kivoui::platform::WindowOptions window_options(kivoui::core::AppContext& app) {
  kivoui::platform::WindowOptions options;
  options.title = "Kivo";
  options.hide_title_bar = true;
  const auto& window = app.read_model(app.get_singleton_model<window_settings::WindowSettings>());
  options.background_blur_radius_pixels = window.get<window_settings::BackgroundBlurRadius>();
  options.background_blur_texture = window.get<window_settings::BackgroundBlurTexture>();
  if (window.get<window_settings::OpenWindowsAtCustomSize>()) {
    // Room for the chosen grid: the terminal's side paddings beside the columns, and a fifth of a
    // row below the rows.
    const auto& fonts = app.read_model(app.get_singleton_model<settings::font::FontSettings>());
    const auto cell = terminal::grid_renderer::cell_metrics(app.font_cache(), appearance::terminal_font_family(app),
                                                            fonts.get<settings::font::MonospaceFontSize>(),
                                                            fonts.get<settings::font::LineHeightRatio>());
    const float columns = window.get<window_settings::NewWindowsNumColumns>();
    const float rows = window.get<window_settings::NewWindowsNumRows>();
    options.bounds = kivoui::platform::WindowOptions::ExactSize{
        {columns * cell.width + 2 * terminal::local_tty::horizontal_padding(),
         rows * cell.line_height + 0.2f * cell.line_height}};
  }
  return options;
}

namespace {

// When each open window was asked for, until its first frame is drawn. UI thread only.
std::unordered_map<std::uint64_t, std::chrono::steady_clock::time_point>& awaiting_first_frame() {
  static std::unordered_map<std::uint64_t, std::chrono::steady_clock::time_point> asked;
  return asked;
}

}  // namespace

void note_frame_drawn(kivoui::WindowId window) {
  auto& asked = awaiting_first_frame();
  auto it = asked.find(window.value);
  if (it == asked.end()) return;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - it->second).count();
  asked.erase(it);
  logger()->info("Window {} drew its first frame {:.1f} ms after it was asked for", window.value, ms);
}

kivoui::WindowId open_window(kivoui::core::AppContext& app, workspace::WindowOpenSource source) {
  return open_window(app, std::move(source), window_options(app));
}

kivoui::WindowId open_window(kivoui::core::AppContext& app, workspace::WindowOpenSource source,
                             kivoui::platform::WindowOptions options) {
  const auto asked = std::chrono::steady_clock::now();
  auto [window, root] = app.add_window<RootView>(std::move(options), [&](kivoui::core::ViewContext& cx) {
    // A theme change repaints the background.
    cx.observe<RootView>(cx.app.get_singleton_model<settings::theme::ThemeSettings>().id(),
                         [](RootView&, kivoui::EntityId, kivoui::core::ViewContext& view) { view.notify(); });
    return RootView(std::move(source), cx);
  });
  if (!window_opened(app, window)) {
    logger()->error("Window {} could not be opened", window.value);
    return window;
  }
  awaiting_first_frame()[window.value] = asked;
  // The workspace chose its title before the platform window existed.
  app.read_view(app.read_view(root).workspace()).show_window_title(app);
  logger()->info("Opened window {}", window.value);
  return window;
}

bool window_opened(const kivoui::core::AppContext& app, kivoui::WindowId window) {
  return app.window_bounds(window).has_value();
}

kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory) {
  std::error_code error;
  if (directory && !std::filesystem::is_directory(*directory, error)) directory.reset();
  const kivoui::WindowId window =
      directory ? open_window(app, {workspace::WindowOpenSource::Directory{std::move(directory)}})
                : open_window(app, {workspace::WindowOpenSource::Default{}});
  if (!window_opened(app, window)) app.close_window(window);
  return window;
}

kivoui::WindowId open_new_window_with_shell(kivoui::core::AppContext& app,
                                            const std::optional<terminal::available_shells::AvailableShell>& shell) {
  namespace choice = terminal::available_shells::choice;
  std::optional<std::string> executable;
  if (shell && shell->choice) {
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, choice::KnownLocal> || std::is_same_v<C, choice::Custom> ||
                        std::is_same_v<C, choice::GitBash>) {
            executable = c.config.executable_path.string();
          } else if constexpr (std::is_same_v<C, choice::Wsl>) {
            logger()->warn("WSL shells do not run here; the new window starts the default shell");
          }
        },
        *shell->choice);
  }
  return open_window(app, {workspace::WindowOpenSource::Default{std::move(executable)}});
}

void open_from_restored(kivoui::core::AppContext& app, const pane_group::AppState& state) {
  // An active index past the saved windows names none of them; the dedicated hot-key window is
  // made on demand, never restored.
  std::size_t active = state.active_window_index.value_or(state.windows.size());
  if (active < state.windows.size() && state.windows[active].quake_mode) active = state.windows.size();
  std::vector<kivoui::WindowId> failed;
  bool fresh_fails = false;
  auto restore = [&](const pane_group::WindowSnapshot& snapshot) {
    kivoui::platform::WindowOptions options = window_options(app);
    // Back where it stood; a saved place with no area is none.
    if (snapshot.bounds && !snapshot.bounds->is_empty())
      options.bounds = kivoui::platform::WindowOptions::ExactPosition{*snapshot.bounds};
    options.fullscreen_state = snapshot.fullscreen_state;
    const kivoui::WindowId window = open_window(app, {workspace::WindowOpenSource::Restored{snapshot}}, options);
    if (window_opened(app, window)) return;
    failed.push_back(window);
    if (fresh_fails) return;
    const kivoui::WindowId fresh = open_window(app, {workspace::WindowOpenSource::Default{}});
    if (window_opened(app, fresh)) return;
    failed.push_back(fresh);
    fresh_fails = true;
  };
  for (std::size_t i = 0; i < state.windows.size(); ++i)
    if (i != active && !state.windows[i].quake_mode) restore(state.windows[i]);
  if (active < state.windows.size()) restore(state.windows[active]);
  for (kivoui::WindowId window : failed) app.close_window(window);
}

void on_window_closed(std::optional<kivoui::core::ClosedWindow> closed, kivoui::core::AppContext& app) {
  using workspace::UndoCloseStack;
  if (!closed || !app.has_singleton_model<UndoCloseStack>()) return;
  app.update_model(app.get_singleton_model<UndoCloseStack>(),
                   [&](UndoCloseStack& stack, kivoui::core::ModelContext<UndoCloseStack>& mc) {
                     stack.push(std::move(*closed), mc);
                   });
}

void RootView::handle_pane_navigation_event(const pane_group::PaneViewLocator& locator, kivoui::core::ViewContext& cx) {
  mark_quake_window_visible(cx.window_id());
  activate_window(cx.app, cx.window_id());
  cx.app.update_view(workspace_, [&](workspace::Workspace& w, kivoui::core::ViewContext& wcx) {
    if (!w.show_pane(locator, wcx)) logger()->warn("No pane {} in this window to show", locator.pane_id.to_string());
  });
}

void register_actions(kivoui::core::AppContext& app) {
  pane_group::PaneGroup::register_actions(app);
  workspace::Workspace::register_actions(app);
  app.add_global_action(uri::actions::open_new, [](const kivoui::AnyBox&, kivoui::core::AppContext& cx) {
    open_new_window(cx, std::nullopt);
  });
  app.add_global_action<std::optional<terminal::available_shells::AvailableShell>>(
      "root_view:open_new_with_shell",
      [](const std::optional<terminal::available_shells::AvailableShell>& shell, kivoui::core::AppContext& cx) {
        open_new_window_with_shell(cx, shell);
      });
  register_quake_mode_actions(app);
  // Stops a capture that is under way; without voice input, or while it does not listen, nothing.
  app.add_global_action("root_view:abort_voice_input", [](const kivoui::AnyBox&, kivoui::core::AppContext& cx) {
    using kivoui::voice::VoiceInput;
    if (!cx.has_singleton_model<VoiceInput>()) return;
    const auto voice = cx.get_singleton_model<VoiceInput>();
    if (!cx.read_model(voice).is_listening()) return;
    cx.update_model(voice, [](VoiceInput& input, kivoui::core::ModelContext<VoiceInput>& vcx) { input.abort(vcx); });
  });
  app.add_global_action("root_view:open_from_restored", [](const kivoui::AnyBox& argument, kivoui::core::AppContext& cx) {
    if (cx.has_singleton_model<interval_timer::IntervalTimer>()) {
      cx.update_model(cx.get_singleton_model<interval_timer::IntervalTimer>(),
                      [](interval_timer::IntervalTimer& timer, auto&) { timer.mark("HANDLING_OPEN_ACTION"); });
    }
    // Dispatched at every start, mostly without a state: then the one saved by the last run. The
    // hot keys are registered whether or not anything was saved, so they work from the first start.
    register_global_hotkeys(cx);
    if (const auto* state = argument.get<pane_group::AppState>()) {
      open_from_restored(cx, *state);
    } else if (terminal::general_settings::restores_session(cx)) {
      // With session restore off nothing is read, and the launch opens one new window.
      if (auto saved = read_saved_state(saved_state_path())) open_from_restored(cx, *saved);
    }
  });
  add_window_action(app, "root_view:minimize_window", [](auto& window) { window.minimize(); });
  add_window_action(app, "root_view:toggle_maximize_window", [](auto& window) { window.toggle_maximized(); });
  add_window_action(app, "root_view:toggle_fullscreen", [](auto& window) { window.toggle_fullscreen(); });
  register_bindings(app);
  for (const char* name : {"root_view:handle_pane_navigation_event", "root_view:handle_notification_click"}) {
    app.add_named_action<RootView>(name, [name = std::string(name)](RootView& root, const kivoui::AnyBox& argument,
                                                                     kivoui::core::ViewContext& cx) {
      const auto* locator = argument.get<pane_group::PaneViewLocator>();
      if (!locator) {
        kivo::log::get("kivoui::core::app")->error("Could not downcast argument for action " + name);
        return false;
      }
      root.handle_pane_navigation_event(*locator, cx);
      return true;
    });
  }
  app.add_named_action<RootView>("root_view:close_window", [](RootView& root, const kivoui::AnyBox&,
                                                               kivoui::core::ViewContext& cx) {
    cx.app.update_view(root.workspace(), [](workspace::Workspace& w, kivoui::core::ViewContext& wcx) {
      w.close_window_with_warning(false, wcx);
    });
    return true;
  });
  // A folder opened from outside, in this window: a new tab there, and the window in front. A
  // path that is no folder starts the tab in the default one. A file link's command is typed into
  // the new tab's input and waits for the user: a link never runs anything by itself.
  app.add_named_action<RootView>(uri::actions::add_session_at_path, [](RootView& root, const kivoui::AnyBox& argument,
                                                                      kivoui::core::ViewContext& cx) {
    const auto* request = argument.get<uri::PathArgument>();
    if (!request) return false;
    std::optional<std::string> directory;
    std::error_code error;
    if (std::filesystem::is_directory(request->path, error)) directory = request->path;
    cx.app.update_view(root.workspace(), [&](workspace::Workspace& w, kivoui::core::ViewContext& wcx) {
      w.add_tab(std::move(directory), wcx);
    });
    if (request->input_text) type_in_active_input(cx.app, root.workspace(), *request->input_text);
    activate_window(cx.app, cx.window_id());
    cx.notify();
    return true;
  });
  // A container's shell from a link: a new tab in the window used last (or a new window) with
  // the docker command in its input. It is only typed there: the user reads it and runs it.
  app.add_global_action<uri::DockerSubshell>(uri::actions::open_docker_subshell,
                                             [](const uri::DockerSubshell& request, kivoui::core::AppContext& cx) {
                                               insert_in_new_tab(cx, request.command);
                                             });
  if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions)) {
    app.add_global_action(uri::actions::join_shared_session, [](const kivoui::AnyBox& argument,
                                                                kivoui::core::AppContext& cx) {
      const auto* id = argument.get<std::string>();
      if (!id || id->empty()) return;
      open_window(cx, {workspace::WindowOpenSource::JoinSharedSession{*id}});
    });
  }
  app.add_global_action<uri::PathArgument>(uri::actions::open_new_from_path,
                                           [](const uri::PathArgument& argument, kivoui::core::AppContext& cx) {
                                             const kivoui::WindowId window = open_new_window(cx, argument.path);
                                             if (!argument.input_text || !window_opened(cx, window)) return;
                                             auto root = cx.view_handle<RootView>(window, *cx.root_view_id(window));
                                             if (root) type_in_active_input(cx, cx.read_view(*root).workspace(), *argument.input_text);
                                           });
}

}  // namespace kivo::root_view
