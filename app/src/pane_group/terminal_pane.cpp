/*
 * Builds terminal panes and ties their sessions to the pane group. Creation collects options from
 * the settings, hands them to a terminal manager and wraps the manager with its view in a pane.
 * Once attached, changes and events of the view and the manager reach the group as pane events or
 * direct calls, through callbacks that carry the pane's id and look the pane up again when they
 * need it. Reads of session state take the model's lock, and removal shuts the manager down.
 */
#include "pane_group/terminal_pane.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <filesystem>
#include <memory>

#include "appearance/terminal_font.h"
#include "core/app_context_impl.h"
#include "pane_group/pane_group.h"
#include "settings/font.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "features/feature_flag.h"
#include "settings/session_settings.h"
#include "settings/ssh.h"
#include "settings/terminal_settings.h"
#include "settings/theme.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/local_tty/shell.h"
#include "terminal/shared_session/viewer/joined_pane.h"
#include "terminal/shell/shell_type.h"
#include "themes/built_in_themes.h"

namespace kivo::pane_group {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using terminal::local_tty::TerminalManager;
using terminal::local_tty::TerminalManagerEvent;
namespace manager_event = terminal::local_tty::terminal_manager_event;

// Before its first layout a pane has no size of its own; the layout corrects it at once.
constexpr kivoui::Vec2 fallback_pane_size{800, 600};

// Reads the settings once and returns plain values, so the result describes the theme and font at
// the moment of the call.
terminal::grid_renderer::RenderParams render_params(AppContext& app) {
  terminal::grid_renderer::RenderParams params;
  const themes::ThemeRecord& theme =
      themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>()));
  params.theme = theme.theme;
  params.palette = terminal::model::grid::TerminalPalette::from_theme(theme.theme, theme.terminal_colors).entries();
  const auto& fonts = app.read_model(app.get_singleton_model<settings::font::FontSettings>());
  params.font_family = appearance::terminal_font_family(app);
  params.font_size = fonts.get<settings::font::MonospaceFontSize>();
  params.line_height_ratio = fonts.get<settings::font::LineHeightRatio>();
  // The cell is measured from the family, size and line height stored just above, so those three
  // must be filled in first.
  const auto cell = terminal::grid_renderer::cell_metrics(app.font_cache(), params.font_family, params.font_size,
                                                          params.line_height_ratio);
  params.cell = {cell.width, cell.line_height};
  params.baseline = cell.baseline;
  params.horizontal_offset = terminal::local_tty::horizontal_padding();
  return params;
}

// Local and joined panes both start from these options, which keeps their look, prompt choice and
// fallback size the same.
terminal::local_tty::TerminalManagerOptions pane_options(AppContext& app, kivoui::Vec2 size) {
  terminal::local_tty::TerminalManagerOptions options;
  options.render = render_params(app);
  // The session and the painter must agree on the cell size, so it is copied from the render
  // parameters rather than measured again.
  options.cell = options.render.cell;
  // Both sides must be positive. A size of 500 by 0 is replaced as a whole by 800 by 600, not just
  // in its height.
  if (size.x > 0 && size.y > 0) {
    options.pane_size = size;
  } else {
    options.pane_size = fallback_pane_size;
  }
  options.honor_ps1 = settings::chosen_honor_ps1(app);
  // Where these settings are not registered, the option keeps its own default.
  if (app.has_singleton_model<settings::ssh::SshSettings>()) {
    options.use_ssh_wrapper =
        app.read_model(app.get_singleton_model<settings::ssh::SshSettings>()).get<settings::ssh::EnableSshWrapper>();
  }
  return options;
}

// Creates a local session for the request. An empty shell or uuid counts as none: the startup
// shell option is then left alone, and a random uuid is generated.
std::unique_ptr<PaneContent> make_terminal_pane(const TerminalPaneRequest& request, ViewContext& group_cx) {
  AppContext& app = group_cx.app;
  terminal::local_tty::TerminalManagerOptions options = pane_options(app, request.size);
  if (request.directory) options.starting_directory = *request.directory;
  // A pane opened with a chosen shell starts that executable, and so does its restored self.
  if (request.shell && !request.shell->empty()) {
    const std::filesystem::path path(*request.shell);
    // The shell type is judged by the file name alone, so "/usr/bin/zsh" is looked up as "zsh". A
    // name that is not recognized is handled as Bash, while the executable started is still the
    // one requested.
    options.startup_shell = terminal::local_tty::shell_selection::Executable{
        path, terminal::shell_type_from_program_name(path.filename().string()).value_or(terminal::ShellType::Bash)};
  }
  using terminal::settings::TerminalSettings;
  // The limit is passed on only with the feature enabled and the settings registered; otherwise
  // the option's default stands.
  if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ConfigurableBlockLimits) &&
      app.has_singleton_model<TerminalSettings>()) {
    options.max_scroll_limit =
        app.read_model(app.get_singleton_model<TerminalSettings>()).get<terminal::settings::MaximumGridSize>();
  }
  // The options are moved away here, so each of them has to be set before this call.
  auto manager = TerminalManager::create(app, group_cx.window_id(), std::move(options));
  auto view = app.read_model(manager).view();
  // A fresh pane gets its own identity, which its saved blocks and a restore keep.
  std::string uuid = request.uuid && !request.uuid->empty()
                         ? *request.uuid
                         : boost::uuids::to_string(boost::uuids::random_generator()());
  TerminalPaneSnapshot saved{std::move(uuid), request.directory, request.shell, request.is_active, false};
  return std::make_unique<TerminalPane>(std::move(manager), std::move(view), std::move(saved));
}

}  // namespace

// The returned string is built before the guard lets go of the lock, so the caller owns its text
// and needs no lock to use it.
std::string TerminalPane::title(const AppContext& app) const {
  auto& model = app.read_model(manager_).model();
  std::lock_guard guard(model.lock());
  return model.title().value_or("Terminal");
}

// The closure captures the manager's handle and not the pane, so it can still be called after the
// pane object is destroyed. It reads the title afresh on each call.
PaneContent::TitleSource TerminalPane::title_source() const {
  return [manager = manager_](const AppContext& app) {
    auto& model = app.read_model(manager).model();
    std::lock_guard guard(model.lock());
    return model.title().value_or("Terminal");
  };
}

LeafContents TerminalPane::snapshot(const AppContext&) const { return saved_; }

// Declared ahead because current_directory calls it before its definition below, which takes its
// internal linkage from the static here.
static std::optional<std::string> directory_of(const AppContext& app,
                                               const kivoui::core::ModelHandle<TerminalManager>& handle);

// Links the pane's state and the view in both directions: the session's presence goes into the
// state now, while the view gets a function that reads the state whenever it is called.
void TerminalPane::watch_state(const kivoui::core::ModelHandle<PaneState>& state, ViewContext& group_cx) {
  // The header shows the session's participants while it is shared or viewed.
  if (auto presence = group_cx.app.read_view(view_).presence()) {
    group_cx.app.update_model(state, [&](PaneState& s, kivoui::core::ModelContext<PaneState>& scx) {
      s.set_presence(*presence, scx);
    });
  }
  // The view's menus offer maximizing only where the group would do it.
  group_cx.app.update_view(view_, [state](terminal::view::TerminalView& view, ViewContext&) {
    view.set_maximize_state_source([state](const AppContext& app) {
      using terminal::view::PaneMaximizeState;
      // Focus makes no difference to maximizing, so the focused and unfocused states both leave
      // the switch and share the answer after it.
      switch (app.read_model(state).focus_state) {
        case PaneFocusState::Maximized: return PaneMaximizeState::Maximized;
        case PaneFocusState::OnlyPane: return PaneMaximizeState::NotApplicable;
        case PaneFocusState::Focused:
        case PaneFocusState::Unfocused: break;
      }
      return PaneMaximizeState::NotMaximized;
    });
  });
}

// Gives null both when the group has no pane with this id and when that pane holds another kind of
// content. The group's pane owns the result, so callers use it within their callback and do not
// store it.
static const TerminalPane* terminal_pane_of(const PaneGroup& group, const PaneId& id) {
  const Pane* pane = group.pane(id);
  return pane ? dynamic_cast<const TerminalPane*>(pane->content.get()) : nullptr;
}

// Makes three connections: redraws of the view, events of the view and events of the manager. Each
// callback captures the id by value and works on the group it is handed, never on this pane
// object.
void TerminalPane::attach(const PaneId& id, ViewContext& group_cx) {
  // The shell sets the title with output; the tab bar and the window title follow it. Only a
  // changed title goes on, not every redraw of the terminal.
  // A new folder is saved at once, so that a window closed by the desktop comes back in it.
  struct Shown {
    std::string title;
    std::optional<std::string> directory;
  };
  // Starts from the present title and folder, so a first redraw that changes neither raises no
  // event. The shared pointer lets the callback keep what it last reported from one call to the
  // next.
  auto shown = std::make_shared<Shown>(Shown{title(group_cx.app), current_directory(group_cx.app)});
  // The session is looked up, not held: the view lives as long as its session, so a handle to
  // the session here would keep both after the pane is closed.
  group_cx.observe<PaneGroup>(view_.id(), [id, shown](PaneGroup& group, kivoui::EntityId, ViewContext& cx) {
    const TerminalPane* terminal = terminal_pane_of(group, id);
    if (!terminal) return;
    auto directory = terminal->current_directory(cx.app);
    // The folder is compared before the title because an unchanged title returns early. In the
    // other order, a shell with a constant title that moves from /a to /b would never have its new
    // folder reported.
    if (directory != shown->directory) {
      // Recorded before the event goes out, so that a redraw notified while the group handles it
      // already compares as equal.
      shown->directory = std::move(directory);
      group.handle_pane_event(id, PaneEvent{PaneEvent::AppStateChanged{}}, cx);
    }
    std::string now = terminal->title(cx.app);
    if (now == shown->title) return;
    shown->title = std::move(now);
    group.handle_pane_event(id, PaneEvent{PaneEvent::TitleChanged{}}, cx);
  });
  // The view's own split and maximize keys are the group's to carry out.
  group_cx.subscribe_to<PaneGroup, terminal::view::TerminalViewEvent>(
      view_.id(), [id](PaneGroup& group, const terminal::view::TerminalViewEvent& event, ViewContext& cx) {
        // The menu's "Close pane" is the user's close: a running command asks first.
        if (std::holds_alternative<terminal::view::terminal_view_event::CloseRequested>(event)) {
          return group.close_pane(id, cx);
        }
        if (const auto* share = std::get_if<terminal::view::terminal_view_event::ShareBlockRequested>(&event)) {
          return group.share_block(id, share->block_index, cx);
        }

        // Close and block sharing were handled above; an event that is no pane action either is
        // ignored.
        const auto* action = std::get_if<terminal::view::terminal_view_event::PaneAction>(&event);
        if (!action) return;
        using Kind = terminal::view::terminal_view_event::PaneActionKind;
        switch (action->kind) {
          case Kind::ToggleMaximize:
            return group.handle_pane_event(id, PaneEvent{PaneEvent::ToggleMaximized{}}, cx);
          case Kind::SplitRight:
            return group.handle_pane_event(id, PaneEvent{PaneEvent::Split{Direction::Right}}, cx);
          case Kind::SplitLeft:
            return group.handle_pane_event(id, PaneEvent{PaneEvent::Split{Direction::Left}}, cx);
          case Kind::SplitDown:
            return group.handle_pane_event(id, PaneEvent{PaneEvent::Split{Direction::Down}}, cx);
          case Kind::SplitUp:
            return group.handle_pane_event(id, PaneEvent{PaneEvent::Split{Direction::Up}}, cx);
          case Kind::ShareSession: {
            // The view is looked up, not held: a handle here would keep it past its pane.
            const TerminalPane* terminal = terminal_pane_of(group, id);
            // Stays empty when the pane is not found, and the group is then asked to share without
            // a starting block.
            std::optional<std::size_t> from;
            if (terminal) from = cx.app.read_view(terminal->view()).share_from_block();
            return group.share_session(id, from, cx);
          }
          case Kind::StopSharing:
            return group.stop_sharing(id, cx);
          case Kind::Reveal:
            return group.reveal_pane(id, cx);
        }
      });
  // Only an exit and a failed start matter here; other manager events fall through both tests.
  group_cx.subscribe<PaneGroup, TerminalManagerEvent>(
      manager_, [id](PaneGroup& group, const TerminalManagerEvent& event, ViewContext& cx) {
        if (std::holds_alternative<manager_event::Exited>(event)) {
          // A shell that ended before it was ready stays, with the view's explanation.
          const TerminalPane* terminal = terminal_pane_of(group, id);
          // The view is asked at the moment of the exit. If the pane is no longer found, the
          // answer is false and the group is not told to keep it.
          const bool keep = terminal && cx.app.read_view(terminal->view()).keeps_pane_after_exit();
          group.handle_pane_event(id, PaneEvent{PaneEvent::SessionEnded{keep}}, cx);
        } else if (std::holds_alternative<manager_event::StartFailed>(event)) {
          // A failed start is reported as a title change, not as a session end.
          group.handle_pane_event(id, PaneEvent{PaneEvent::TitleChanged{}}, cx);
        }
      });
}

// The answer is 0 or 1, since only the newest block can count. One lock covers all the checks, so
// they see the same state of the session.
std::uint32_t TerminalPane::running_processes(const AppContext& app) const {
  const auto& manager = app.read_model(manager_);
  std::lock_guard guard(manager.model().lock());
  if (terminal::model::is_viewer(manager.model().shared_session_status())) return 0;
  const auto& list = manager.block_list();
  // Until this stage is reached, a running block belongs to the shell's own startup and is not a
  // command of the user.
  if (list.bootstrap_stage() != terminal::model::BootstrapStage::PostBootstrapPrecmd) return 0;
  // Calling back() needs a non-empty list, so this relies on at least one block existing once the
  // stage above is reached.
  return list.blocks().back().state() == terminal::model::block::BlockState::Executing ? 1 : 0;
}

bool TerminalPane::shares_session(const AppContext& app) const {
  auto& model = app.read_model(manager_).model();
  std::lock_guard guard(model.lock());
  return terminal::model::is_sharer(model.shared_session_status());
}

// Carries a changed prompt setting to a session that is already open; a new one gets it through
// pane_options.
void TerminalPane::apply_prompt_mode(bool honor_ps1, AppContext& app) {
  app.read_model(manager_).apply_prompt_mode(honor_ps1);
}

std::optional<std::string> TerminalPane::current_directory(const AppContext& app) const {
  return directory_of(app, manager_);
}

// Walks from the newest block to the oldest and returns the first folder that is set and not
// empty. With blocks at /a, /b and one without a folder, the result is /b; if no block has one,
// the result is empty. The lock is held for the whole walk because the iterators point into the
// session's list.
std::optional<std::string> directory_of(const AppContext& app,
                                        const kivoui::core::ModelHandle<TerminalManager>& handle) {
  const auto& manager = app.read_model(handle);
  std::lock_guard guard(manager.model().lock());
  const auto& blocks = manager.block_list().blocks();
  for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
    if (b->pwd && !b->pwd->empty()) return b->pwd;
  return std::nullopt;
}

// The shutdown is explicit because other holders of the manager's handle, such as a title source,
// can outlive the pane, so dropping the pane's handle alone need not end the session.
void TerminalPane::on_removed(ViewContext& group_cx) {
  group_cx.app.update_model(manager_, [](TerminalManager& manager, auto&) { manager.shutdown(); });
}

// The factory function is local to this source, so other code reaches it through this
// registration.
void install_terminal_pane_factory(AppContext& app) { set_terminal_pane_factory(app, make_terminal_pane); }

std::unique_ptr<PaneContent> make_joined_terminal_pane(const std::string& session_id, kivoui::Vec2 size,
                                                       ViewContext& group_cx) {
  namespace viewer = terminal::shared_session::viewer;
  viewer::JoinServer server;
  // Nobody is signed in here: the service knows this viewer by a fresh anonymous id.
  server.anonymous_id = boost::uuids::to_string(boost::uuids::random_generator()());
  // The shared options are passed on without a directory or startup shell, as no shell runs on
  // this side.
  auto joined =
      viewer::join_shared_session(group_cx.app, group_cx.window_id(), session_id, std::move(server),
                                  pane_options(group_cx.app, size));
  auto view = group_cx.app.read_model(joined.manager).view();
  // Read-only: the session runs on the sharer's machine, nothing of it is kept here.
  TerminalPaneSnapshot saved{boost::uuids::to_string(boost::uuids::random_generator()()), std::nullopt, std::nullopt,
                             true, true};
  // The manager's handle is moved out here, so the view had to be read from it beforehand.
  auto pane = std::make_unique<TerminalPane>(std::move(joined.manager), std::move(view), std::move(saved));
  // The pane stores the viewer as an untyped shared pointer, which still destroys it as the right
  // type. Being the last member, it is released before the pane's view and manager handles.
  pane->keep_alive(std::make_shared<kivoui::core::ModelHandle<viewer::ViewerPane>>(std::move(joined.viewer)));
  return pane;
}

}  // namespace kivo::pane_group
