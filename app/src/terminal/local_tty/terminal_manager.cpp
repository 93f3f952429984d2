#include "terminal/local_tty/terminal_manager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "fatal.h"
#include "assets/asset_cache.h"
#include "image_cache/image_type.h"
#include "features/feature_flag.h"
#include "log.h"
#include "semantic_selection/semantic_selection.h"
#include "settings/debug.h"
#include "settings/input_mode.h"
#include "settings/safe_mode_settings.h"
#include "settings/session_settings.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/event_listener.h"
#include "terminal/history.h"
#include "terminal/local_tty/environment.h"
#include "terminal/raw_asset_evictions.h"
#include "terminal/input/chip_prompt.h"
#include "terminal/long_running.h"
#include "terminal/local_tty/event_loop.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/local_tty/recorder.h"
#include "terminal/local_tty/pseudoconsole.h"
#include "terminal/local_tty/pty_spawner.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/session/sessions.h"
#include "terminal/shared_session/manager.h"
#include "terminal/shared_session/presence.h"
#include "terminal/shared_session/sharer/block_list_share.h"
#include "terminal/shared_session/sharer/sharer_events.h"
#include "terminal/view/shared_session/view_impl.h"
#include "terminal/model/terminal_model.h"
#include "terminal/writeable_pty/command_source.h"
#include "terminal/writeable_pty/pane_input.h"
#include "terminal/writeable_pty/pty_controller.h"
#include "core/clock.h"

namespace kivo::terminal::local_tty {

namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using model::TerminalEvent;
namespace events = model::terminal_event;
namespace handler_events = model::handler_event;
namespace controller_event = writeable_pty::controller_event;

auto logger() { return kivo::log::get("kivo::terminal::local_tty::terminal_manager"); }

// What the shell gets in its arguments: every shell but zsh sources its init script from there.
std::string init_script_argument(ShellType shell) {
  if (shell == ShellType::Zsh) return {};
  return bootstrap::render_init_script(bootstrap::init_shell_script_path(shell));
}

ShellType shell_type_of(const ShellStarter& starter) {
  return std::visit(
      [](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, shell_starter::WslDistribution>) {
          return ShellType::Bash;
        } else {
          return s.shell_type;
        }
      },
      starter);
}

PtySize pty_size_for(const model::grid::GridSize& size, CellSize cell) {
  return PtySize{static_cast<std::size_t>(size.lines), static_cast<std::size_t>(size.columns),
                 static_cast<std::size_t>(std::lround(static_cast<float>(size.columns) * cell.width)),
                 static_cast<std::size_t>(std::lround(static_cast<float>(size.lines) * cell.line_height))};
}

// The controller's share of the session's terminal events.
std::optional<writeable_pty::ControllerEvent> controller_event_for(const TerminalEvent& event) {
  using Result = std::optional<writeable_pty::ControllerEvent>;
  return std::visit(
      [](const auto& e) -> Result {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, events::HonorPS1OutOfSync>) {
          return controller_event::HonorPs1OutOfSync{};
        } else if constexpr (std::is_same_v<E, events::SendCompletionsPrompt>) {
          return controller_event::SendCompletionsPrompt{};
        } else if constexpr (std::is_same_v<E, events::CompletionsFinished>) {
          if (auto* text = std::get_if<std::string>(&e.output)) return controller_event::CompletionsFinished{*text};
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, events::Handler>) {
          return std::visit(
              [](const auto& h) -> Result {
                using H = std::decay_t<decltype(h)>;
                if constexpr (std::is_same_v<H, handler_events::InitShell>) {
                  if (!h.pending_session_info) return std::nullopt;
                  return controller_event::InitShell{*h.pending_session_info};
                } else if constexpr (std::is_same_v<H, handler_events::Bootstrapped>) {
                  return controller_event::Bootstrapped{h.event.is_subshell};
                } else if constexpr (std::is_same_v<H, handler_events::CommandFinished>) {
                  return controller_event::CommandFinished{h.command_type == model::CommandType::InBandCommand};
                } else if constexpr (std::is_same_v<H, handler_events::SetMode> ||
                                     std::is_same_v<H, handler_events::UnsetMode>) {
                  if (h.mode.kind != model::ansi::Mode::Kind::BracketedPaste) return std::nullopt;
                  return controller_event::BracketedPaste{std::is_same_v<H, handler_events::SetMode>};
                } else if constexpr (std::is_same_v<H, handler_events::StartTmuxControlMode>) {
                  return controller_event::StartTmuxControlMode{};
                } else if constexpr (std::is_same_v<H, handler_events::TmuxControlModeReady>) {
                  return controller_event::TmuxControlModeReady{h.primary_pane};
                } else if constexpr (std::is_same_v<H, handler_events::EndTmuxControlMode>) {
                  return controller_event::EndTmuxControlMode{};
                } else {
                  return std::nullopt;
                }
              },
              e.event);
        } else {
          return std::nullopt;
        }
      },
      event);
}

// The debug recording of the shell's output, as the user's setting asks.
bool recording_asked(const AppContext& app) {
  using settings::debug::DebugSettings;
  return app.has_singleton_model<DebugSettings>() &&
         app.read_model(app.get_singleton_model<DebugSettings>()).get<settings::debug::RecordingModeEnabled>();
}

// The view's link copying reaches the shared-session registry and the clipboard. The sharer's
// inactivity timing and stopping are this manager's own (its InactivityTimer), and telemetry has
// no collector: those hooks stay empty.
view::SharingServices sharing_services() {
  return view::SharingServices{
      .session_id = [](const AppContext& app, kivoui::EntityId view) -> std::optional<std::string> {
        using shared_session::Manager;
        if (!app.has_singleton_model<Manager>()) return std::nullopt;
        return app.read_model(app.get_singleton_model<Manager>()).own_session_id(view);
      },
      .web_link = shared_session::session_link,
      .write_to_clipboard =
          [](AppContext& app, std::string link) {
            app.platform().clipboard().write({std::move(link), std::nullopt, std::nullopt});
          },
  };
}
}  // namespace

float horizontal_padding() {
  // Read once per run: the padding does not change under a running session.
  static const float padding =
      kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::LessHorizontalTerminalPadding) ? 16.0f : 20.0f;
  return padding;
}

model::grid::GridSize grid_size_for(kivoui::Vec2 pane_size, CellSize cell) {
  const auto fit = [](float length, float step, std::uint64_t least) -> std::uint64_t {
    if (!(step > 0)) return least;
    const double count = std::trunc(double{length} / step);
    if (!(count > 0)) return least;
    if (count >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::max<std::uint64_t>(least, static_cast<std::uint64_t>(count));
  };
  // The paddings enter unrounded: a tenth of the cell height above and below, the horizontal
  // padding on each side.
  const float vertical_padding = cell.line_height * 0.2f * 0.5f;
  return model::grid::GridSize{fit(pane_size.y - 2 * vertical_padding, cell.line_height, 1),
                               fit(pane_size.x - 2 * horizontal_padding(), cell.width, 2), cell.width,
                               cell.line_height};
}

struct TerminalManager::Session {
  explicit Session(EventListener l, PtyMessageSender tx) : listener(std::move(l)), pty_sender(std::move(tx)) {}

  // The grids follow the pane; the shell learns its new size whenever it changes.
  void resize(kivoui::Vec2 pane_size, CellSize cell);

  EventListener listener;
  model::blocks::BlockList* block_list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  // Secret redaction follows the safe-mode setting while the session lives; dropped before the model.
  safe_mode_settings::SafeModeMirror::Subscription secret_redaction;
  // The controller waits on the readiness model before it writes queued commands.
  writeable_pty::PaneInput input;
  writeable_pty::PtyController* controller = nullptr;
  std::optional<ShellType> started_shell;
  // Serialises writers so that nothing comes between the init script and its line feed.
  std::mutex pty_sender_lock;
  PtyMessageSender pty_sender;
  std::optional<sync::Receiver<PtyMessage>> pty_receiver;  // until the event loop takes it
  // Whether the shell's terminal echoes, once the shell runs.
  std::shared_ptr<EchoProbe> echo_probe;
  TerminalManagerOptions options;
  // Where a viewed session's commands go (the viewer's network).
  std::function<void(std::string_view command)> shared_command;
  std::shared_ptr<sync::Broadcast<terminal::PtyBytes>> output;
  std::unique_ptr<PtyRecorder> recorder;
  CellSize cell;
  PtySize pty_size;

  // Guarded by the model's lock.
  bool exited = false;
  std::size_t exit_sequences = 0;
  std::optional<ExitStatus> exit_status;

  // Starts the shell and the event loop.
  StartOutcome start(const ShellStarter& launch, AppContext& app);

  // The first bootstrap is typed from the loop's thread as soon as the shell asks for it: the UI
  // thread may still be setting up the window then, and the shell runs the script meanwhile.
  // The controller, which sees the request later, then writes nothing for that session.
  enum class Ahead { Waiting, Written, Declined };
  std::mutex ahead_lock;
  Ahead ahead = Ahead::Waiting;  // guarded by ahead_lock
  std::optional<model::session::SessionId> ahead_session;  // guarded by ahead_lock
  std::atomic<bool> ahead_settled = false;  // loop thread: nothing more to look at

  // On the loop's thread, with the model's lock held.
  void bootstrap_ahead() {
    if (ahead_settled.load(std::memory_order_relaxed)) return;
    const auto& info = model->pending_session_info();
    if (!info) return;
    ahead_settled.store(true, std::memory_order_relaxed);
    std::lock_guard guard(ahead_lock);
    if (ahead != Ahead::Waiting) return;
    if (!writeable_pty::bootstrap_is_typed(*info)) {
      ahead = Ahead::Declined;
      return;
    }
    // The shell this session started itself runs its init script, in raw mode, before anything
    // else reaches it; a subshell started from it does neither.
    const std::string& script = info->subshell_info ? bootstrap::load_script_asset(info->shell.shell_type)
                                                    : bootstrap::own_shell_script_asset(info->shell.shell_type);
    send(pty_message::Input{std::string_view(script)});
    ahead = Ahead::Written;
    ahead_session = info->session_id;
  }
  // UI thread: whether the controller should leave this session's bootstrap alone.
  bool bootstrapped_ahead(const model::session::SessionInfo& info) {
    std::lock_guard guard(ahead_lock);
    if (ahead == Ahead::Waiting) ahead = Ahead::Declined;
    return ahead == Ahead::Written && ahead_session == info.session_id;
  }

  // Last, so that it goes first: the loop thread uses everything above.
  std::optional<PtyEventLoopHandle> event_loop;

  // The exit sequence, with the model's lock held.
  void end_locked(std::optional<ExitStatus> status) {
    if (exited) return;
    exited = true;
    ++exit_sequences;
    exit_status = status;
    if (model->is_alt_screen_active()) model->exit_alt_screen(false);
    const std::size_t blocks = block_list->blocks().size();
    if (blocks == 0) kivo::fatal("Blocklist should not be empty");
    const std::int32_t code = status && status->code ? static_cast<std::int32_t>(*status->code) : 0;
    block_list->block_at_mut(blocks - 1)->finish(code);
    listener.send_event(events::Exit{});
  }
  // The shell the session was started as; commands are written in its syntax.
  ShellType shell() const { return started_shell.value_or(ShellType::Bash); }
  void end(std::optional<ExitStatus> status) {
    std::lock_guard guard(model->lock());
    end_locked(status);
  }
  void send(PtyMessage message) {
    std::lock_guard guard(pty_sender_lock);
    if (!pty_sender.send(std::move(message))) {
      logger()->warn("The session's event loop has ended; the input is dropped");
    }
  }
};

TerminalManager::TerminalManager(std::shared_ptr<Session> session, kivoui::core::ViewHandle<view::TerminalView> view,
                                 kivoui::core::ModelHandle<TerminalModelEvents> model_events,
                                 kivoui::core::ModelHandle<model::session::Sessions> sessions)
    : session_(std::move(session)),
      view_(std::move(view)),
      model_events_(std::move(model_events)),
      sessions_(std::move(sessions)) {}
TerminalManager::TerminalManager(TerminalManager&&) noexcept = default;
TerminalManager& TerminalManager::operator=(TerminalManager&&) noexcept = default;
TerminalManager::~TerminalManager() = default;

model::TerminalModel& TerminalManager::model() const { return *session_->model; }
std::shared_ptr<model::TerminalModel> TerminalManager::shared_model() const {
  return std::shared_ptr<model::TerminalModel>(session_, session_->model.get());
}
const kivoui::core::ViewHandle<view::TerminalView>& TerminalManager::view() const { return view_; }
const model::blocks::BlockList& TerminalManager::block_list() const { return *session_->block_list; }
model::blocks::BlockList& TerminalManager::edit_block_list() const { return *session_->block_list; }
writeable_pty::PtyController& TerminalManager::pty_controller() const { return *session_->controller; }

void TerminalManager::apply_prompt_mode(bool honor_ps1) const {
  {
    std::lock_guard guard(session_->model->lock());
    if (model::is_viewer(session_->model->shared_session_status())) return;
    session_->block_list->set_honor_ps1(honor_ps1);
  }
  if (honor_ps1) {
    session_->controller->switch_to_ps1_prompt();
  } else {
    session_->controller->switch_to_builtin_prompt();
  }
}

bool TerminalManager::shell_ready() const { return session_->input.readiness->ready(); }

bool TerminalManager::exited() const {
  std::lock_guard guard(session_->model->lock());
  return session_->exited;
}

std::size_t TerminalManager::exit_sequences() const {
  std::lock_guard guard(session_->model->lock());
  return session_->exit_sequences;
}

ModelHandle<TerminalManager> TerminalManager::create(AppContext& app, kivoui::WindowId window,
                                                    TerminalManagerOptions options) {
  auto [listener, receivers] = make_event_listener();
  auto [pty_tx, pty_rx] = pty_message_channel();
  auto session = std::make_shared<Session>(listener, pty_tx);
  session->pty_receiver.emplace(std::move(pty_rx));
  session->output = receivers.pty_bytes;
  session->cell = options.cell;
  const model::grid::GridSize size = grid_size_for(options.pane_size, options.cell);
  session->pty_size = pty_size_for(size, options.cell);

  // The shell is settled here; what a WSL distribution runs is asked in the start-up task.
  auto resolved = resolve_shell_path(options.startup_shell, init_script_argument);
  std::optional<std::string> resolve_error;
  std::optional<ShellStarter> starter;
  if (resolved) {
    starter = std::move(*resolved);
  } else {
    resolve_error = resolved.error();
  }
  const std::string shell_name = starter ? shell_path_for_host(*starter).second : std::string("Shell");
  std::optional<StandIn> stand_in;
  if (const auto* fallback = starter ? std::get_if<shell_starter::Fallback>(&*starter) : nullptr;
      fallback && fallback->unsupported_default) {
    stand_in = StandIn{fallback->shell_type, *fallback->unsupported_default};
  }

  auto list = std::make_unique<model::blocks::BlockList>(
      model::block::BlockOptions{.size = size,
                                 .max_scroll_limit = options.max_scroll_limit,
                                 .honor_ps1 = options.honor_ps1,
                                 .skip_secret_scan = safe_mode_settings::SafeModeSettings::is_safe_mode_disabled()},
      model::block::BlockEvents::from_listener(listener, [listener](model::grid::GridEvent event) {
        // A command's output rings, copies and asks for the clipboard as on the alternate screen.
        model::send_grid_event(listener, std::move(event));
      }));
  session->block_list = list.get();
  model::TerminalModelOptions model_options{size, options.max_scroll_limit};
  // A program asking for the colours (OSC 10, 11, 12) hears the ones the pane paints with.
  for (std::size_t i = 0; i < model_options.palette.size(); ++i) {
    const auto& entry = options.render.palette[i];
    model_options.palette[i] = {entry.r, entry.g, entry.b};
  }
  model_options.default_title = shell_name.empty() ? std::string("Shell") : shell_name;
  const bool viewer = options.views_shared_session;
  if (viewer) {
    model_options.replays_shared_session = true;
    model_options.shared_session_status = model::SharedSessionStatus::ViewPending;
    // The sharer's shell reported in before the stream began: the replica's blocks are the
    // user's commands, and its input takes an editor's commands at once.
    list->set_bootstrap_stage(model::BootstrapStage::PostBootstrapPrecmd);
  }
  session->model =
      std::make_unique<model::TerminalModel>(listener, std::move(model_options), std::move(list), session->block_list);
  session->secret_redaction =
      safe_mode_settings::follow_in_terminal(*session->model, *session->block_list, session->model->lock());

  // The session registry holds every bootstrapped session of the pane; which one is active the
  // relay of the terminal events knows. Executors reach the shell through the request channel.
  auto [request_tx, request_rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  auto model_events = app.add_model<TerminalModelEvents>([](auto&) { return TerminalModelEvents{}; });
  auto sessions = model::session::add_sessions_model(app, std::move(request_tx));
  const auto active_session = [&app, model_events, sessions] {
    return app.read_model(model_events).active_session_record(app.read_model(sessions));
  };

  writeable_pty::PtyControllerDeps deps(pty_tx);
  deps.bootstrap_script = [](ShellType shell) { return bootstrap::load_script_asset(shell); };
  deps.bootstrapped_ahead = [weak = std::weak_ptr<Session>(session)](const model::session::SessionInfo& info) {
    auto s = weak.lock();
    return s && s->bootstrapped_ahead(info);
  };
  deps.honor_ps1 = [&app, started_with = options.honor_ps1] { return settings::chosen_honor_ps1(app, started_with); };
  deps.current_session = active_session;
  deps.before_user_command = [weak = std::weak_ptr<Session>(session)](const writeable_pty::CommandExecutionSource& source) {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard guard(s->model->lock());
    writeable_pty::start_user_command_block(*s->model, *s->block_list, source);
  };
  deps.start_in_band_output = [weak = std::weak_ptr<Session>(session)] {
    auto s = weak.lock();
    if (!s) return;
    std::lock_guard guard(s->model->lock());
    s->block_list->start_in_band_command_block();
  };
  deps.on_disconnected = [weak = std::weak_ptr<Session>(session)] {
    // The event loop is gone: the session ends here unless the loop ended it already.
    if (auto s = weak.lock()) s->end(std::nullopt);
  };
  // Readiness timers run on the UI thread's timer heap.
  writeable_pty::StartTimer start_timer = [&executor = app.foreground()](std::chrono::milliseconds delay,
                                                                          std::function<void()> callback) {
    struct Timer final : writeable_pty::TimerHandle {
      kivoui::core::TimerHandle inner;
      void cancel() override { inner.cancel(); }
    };
    auto timer = std::make_unique<Timer>();
    timer->inner = executor.schedule_at(kivoui::monotonic_now() + delay, std::move(callback));
    return timer;
  };
  session->input = writeable_pty::create_pty_controller(
      std::move(deps), std::move(start_timer),
      [active_session]() -> std::optional<ShellType> {
        const auto record = active_session();
        return record ? std::optional(record->info().shell.shell_type) : std::nullopt;
      },
      [weak = std::weak_ptr<Session>(session)] {
        auto s = weak.lock();
        return writeable_pty::line_editor_reads(s ? s->echo_probe.get() : nullptr);
      });
  session->controller = session->input.controller.get();
  session->options = std::move(options);
  const bool record = recording_asked(app);

  std::weak_ptr<Session> weak_session = session;
  view::TerminalSession view_session{
      .model = session->model.get(),
      .block_list = session->block_list,
      .pty = session->controller,
      .has_session = [] { return true; },
      .execute_command =
          [weak_session](std::string_view command) {
            auto s = weak_session.lock();
            if (!s) return;
            // A viewed session's blocks are the sharer's: nothing starts here.
            if (s->options.views_shared_session) {
              if (s->shared_command) s->shared_command(command);
              return;
            }
            s->controller->execute_command(command, s->shell());
          },
      .shell_ready =
          [weak_session] {
            auto s = weak_session.lock();
            return !s || s->input.readiness->ready();
          },
      .rerun_find = {},
      .resize =
          [weak_session](kivoui::Vec2 pane, CellSize cell) {
            if (auto s = weak_session.lock()) s->resize(pane, cell);
          },
      .owner = session,
  };
  // A shell that needs no lookup starts now, beside the window's set-up on the UI thread, rather
  // than after a round through the background executor that can land after the first frame.
  // The recording, when asked for, holds the shell's output from its first byte.
  if (record) {
    session->recorder = PtyRecorder::start(*session->output, session->options.recording_path.value_or(recording_path()));
  }
  std::optional<StartOutcome> started;
  if (!viewer && !resolve_error && starter && !std::holds_alternative<shell_starter::WslDistribution>(*starter)) {
    started = session->start(*starter, app);
  }

  auto view = app.add_view<view::TerminalView>(window, [&](ViewContext& vc) {
    return view::TerminalView(view::TerminalViewOptions{.session = view_session,
                                                        .sharing = sharing_services(),
                                                        .render = session->options.render,
                                                        .honor_ps1 = session->options.honor_ps1,
                                                        .model_events = model_events,
                                                        .sessions = sessions,
                                                        .wakeups = std::move(receivers.wakeups),
                                                        .default_title = shell_name},
                              vc);
  });

  // The session's participants while it is shared or viewed; the view keeps the record.
  auto presence = app.add_model<shared_session::SessionPresence>([](auto&) { return shared_session::SessionPresence(); });
  app.update_view(view, [&](view::TerminalView& v, ViewContext&) { v.set_presence(presence); });

  return app.add_model<TerminalManager>([&](Context& cx) {
    // A role the sharer chose on an avatar goes to the server, which confirms it back.
    cx.subscribe<shared_session::SessionPresenceEvent>(
        presence, [](TerminalManager& manager, const shared_session::SessionPresenceEvent& e, Context& mc) {
          manager.send_to_server(shared_session::protocol::sharer_upstream::UpdateRole{e.role_chosen.participant_id,
                                                                                       e.role_chosen.role},
                                 mc);
        });
    if (cx.app.has_singleton_model<settings::debug::DebugSettings>()) {
      cx.subscribe<settings::debug::DebugSettings::Event>(
          cx.app.get_singleton_model<settings::debug::DebugSettings>(),
          [](TerminalManager& manager, const settings::debug::DebugSettings::Event& event, Context& mc) {
            if (event.is<settings::debug::RecordingModeEnabled>()) manager.set_recording(recording_asked(mc.app));
          });
    }
    // Viewers of a share see the shell's own prompt once the sharer chooses it.
    if (cx.app.has_singleton_model<settings::SessionSettings>()) {
      cx.subscribe<settings::SessionSettings::Event>(
          cx.app.get_singleton_model<settings::SessionSettings>(),
          [](TerminalManager& manager, const settings::SessionSettings::Event& event, Context& mc) {
            if (!event.is<settings::HonorPS1>() || !manager.sharer_network_) return;
            if (!settings::chosen_honor_ps1(mc.app)) return;
            using shared_session::sharer::SharerNetwork;
            mc.app.update_model(*manager.sharer_network_, [](SharerNetwork& n, SharerNetwork::Context&) {
              n.update_active_prompt(std::nullopt);
            });
          });
    }
    cx.spawn_stream(
        std::move(receivers.events),
        [](TerminalManager& manager, TerminalEvent event, Context& mc) { manager.on_terminal_event(std::move(event), mc); },
        [](TerminalManager&, Context&) {});
    cx.spawn_stream(
        std::move(request_rx),
        [](TerminalManager& manager, writeable_pty::PtyControllerRequest request, Context& mc) {
          manager.session_->controller->on_request(std::move(request));
          // A command refused at once goes back to its executor now.
          mc.app.update_model(manager.sessions_, [](model::session::Sessions& s, auto&) { s.pump(); });
        },
        [](TerminalManager&, Context&) {});
    std::optional<ShellType> shell_type;
    std::optional<pid_t> shell_pid;
    if (started && *started) {
      shell_type = (*started)->shell;
      shell_pid = (*started)->pid;
    }
    if (viewer) {
      // Nothing to start: the sharer's events fill the model.
    } else if (resolve_error) {
      cx.spawn([error = *resolve_error] { return error; },
               [](TerminalManager& manager, std::string error, Context& mc) {
                 logger()->error("Failed to spawn pty: {}", error);
                 manager.fail_start(std::move(error), mc);
               });
    } else if (started) {
      // Reported from the next turn of the UI thread, once the pane listens to the manager.
      cx.spawn([outcome = std::move(*started)] { return outcome; },
               [](TerminalManager& manager, const StartOutcome& outcome, Context& mc) { manager.started(outcome, mc); });
    } else {
      cx.spawn([starter = std::move(starter)]() -> Launch {
                 if (!starter) return std::nullopt;
                 return default_shell_for_distribution(*starter, init_script_argument);
               },
               [](TerminalManager& manager, Launch launch, Context& mc) { manager.spawn_pty(std::move(launch), mc); });
    }
    TerminalManager manager(session, view, model_events, sessions);
    manager.shell_type_ = shell_type;
    manager.stand_in_shell_ = std::move(stand_in);
    manager.shell_pid_ = shell_pid;
    return manager;
  });
}

void TerminalManager::set_recording(bool on) {
  Session& s = *session_;
  s.recorder.reset();
  if (on) s.recorder = PtyRecorder::start(*s.output, s.options.recording_path.value_or(recording_path()));
}

bool TerminalManager::recording() const { return session_->recorder != nullptr; }

TerminalManager::StartOutcome TerminalManager::Session::start(const ShellStarter& launch, AppContext& app) {
  const ShellCommand command = command_for(launch);
  const ShellType shell = shell_type_of(launch);
  StartedShell started{shell, 0, launch_data_for(command, shell)};
  {
    std::lock_guard guard(model->lock());
    model->set_shell_spawned(shell);
  }
  started_shell = shell;

  // zsh takes no script in its arguments: the init script is its first input. It is typed as it
  // stands (not quoted for a single-quoted word), as one line well below the terminal's
  // 4,095-byte line limit.
  if (shell == ShellType::Zsh) {
    std::lock_guard guard(pty_sender_lock);
    const std::string script = bootstrap::typed_init_script(bootstrap::init_shell_script_path(shell));
    if (!pty_sender.send(pty_message::Input{script}) || !pty_sender.send(pty_message::Input{std::string_view("\n")})) {
      return std::unexpected(std::string(spawn_error_text(SpawnError::Kind::FailedToWriteCommandBytes)) +
                             "Disconnected");
    }
  }

  PtySpawnOptions spawn{options.starting_directory, command, pty_size};
  spawn.honor_ps1 = options.honor_ps1;
  spawn.use_ssh_wrapper = options.use_ssh_wrapper;
  auto pty = PtySpawner::spawn_for_terminal(spawn, app);
  if (!pty) return std::unexpected(std::move(pty.error()));
  started.pid = pty->pid();
  echo_probe = pty->echo_probe();

  // The session joins the loop's thread before anything else of it goes, so the loop may use it
  // directly; a strong reference taken on that thread could end up destroying it there.
  Session* loop_session = this;
  ProcessorSinkParts parts{&model->lock(), model.get(),
                           // On the loop's thread, with the lock held.
                           [loop_session](std::optional<ExitStatus> status) { loop_session->end_locked(status); },
                           [listener = listener] { listener.wake(); },
                           [loop_session] { loop_session->bootstrap_ahead(); }};
  PtyEventLoop loop(std::make_unique<ProcessorSink>(std::move(parts)), std::move(*pty), std::move(*pty_receiver));
  pty_receiver.reset();
  event_loop.emplace(pty_sender, PtyEventLoop::spawn(std::move(loop)));
  return started;
}

void TerminalManager::spawn_pty(Launch launch, Context& cx) {
  if (!launch) {
    logger()->error("Could not compute fallback shell");
    fail_start(std::string(no_fallback_shell_text), cx);
    return;
  }
  started(session_->start(*launch, cx.app), cx);
}

void TerminalManager::started(const StartOutcome& outcome, Context& cx) {
  if (!outcome) {
    logger()->error("Failed to spawn pty: {}", outcome.error());
    fail_start(outcome.error(), cx);
    return;
  }
  shell_type_ = outcome->shell;
  shell_pid_ = outcome->pid;
  cx.emit(TerminalManagerEvent{terminal_manager_event::ShellStarted{outcome->launch_data}});
}

void TerminalManager::fail_start(std::string message, Context& cx) {
  start_failure_ = message;
  cx.app.update_view(view_, [&](view::TerminalView& v, ViewContext& vcx) {
    v.show_shell_terminated_banner(view::shell_termination::PtySpawnError{message}, vcx);
  });
  session_->end(std::nullopt);
  cx.emit(TerminalManagerEvent{terminal_manager_event::StartFailed{std::move(message)}});
}

void TerminalManager::on_terminal_event(TerminalEvent event, Context& cx) {
  if (auto* handler = std::get_if<events::Handler>(&event)) {
    using writeable_pty::ShellReport;
    auto& readiness = *session_->input.readiness;
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, handler_events::InitShell>) {
            if (e.pending_session_info) {
              cx.app.update_model(sessions_, [&](model::session::Sessions& s, auto&) {
                s.record_bootstrap_start(e.pending_session_info->session_id);
              });
            }
          } else if constexpr (std::is_same_v<E, handler_events::Bootstrapped>) {
            if (e.event.session_info) {
              cx.app.update_model(sessions_, [&](model::session::Sessions& s, auto&) {
                s.on_bootstrapped(*e.event.session_info, e.event.spawning_command, e.event.restored_block_commands,
                                  e.event.rcfiles_duration_seconds);
              });
            }
          } else if constexpr (std::is_same_v<E, handler_events::Precmd>) {
            if (e.session_id) {
              cx.app.update_model(sessions_, [&](model::session::Sessions& s, auto&) {
                s.set_prompt_environment(model::session::SessionId{*e.session_id},
                                         e.env_vars.value_or(std::map<std::string, std::string>{}));
              });
            }
            readiness.on_shell_report(ShellReport::Precmd);
            cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) { v.on_prompt_shown(vcx); });
          } else if constexpr (std::is_same_v<E, handler_events::Preexec>) {
            readiness.on_shell_report(ShellReport::Preexec);
          } else if constexpr (std::is_same_v<E, handler_events::SetMode>) {
            readiness.on_shell_report(ShellReport::ModeSet);
          }
        },
        handler->event);
  }
  if (const auto* image = std::get_if<events::ImageReceived>(&event); image && image->image) {
    // Filed under its id, where the grid painter's image store looks it up.
    const auto& bytes = *image->image;
    // Inside an update of the evictions model, so that what the cache drops to stay under its cap
    // reaches the views whose models keep copies.
    cx.app.update_model(raw_asset_evictions(cx.app), [&](RawAssetEvictions&, auto& ecx) {
      cx.app.asset_cache().insert_raw<kivoui::image_cache::ImageType>(
          std::to_string(image->image_id), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
          ecx);
    });
  }
  if (std::holds_alternative<events::HonorPS1OutOfSync>(event)) {
    // The shell drew its prompt the other way (a report sent before it took the user's choice):
    // the controller tells it again, and the block at the prompt takes the choice now, as a
    // shell that only redraws its prompt reports nothing more.
    std::lock_guard guard(session_->model->lock());
    session_->block_list->set_honor_ps1(settings::chosen_honor_ps1(cx.app, session_->options.honor_ps1));
  }
  if (auto controller = controller_event_for(event)) session_->controller->on_terminal_event(std::move(*controller));
  if (const auto* started = std::get_if<events::BlockExecutionStarted>(&event); started && !started->in_band) {
    record_in_history(*started, cx);
  }
  if (std::holds_alternative<events::Exit>(event)) {
    // The loop has ended (or never ran): its thread is joined and the shell reaped.
    if (session_->event_loop) session_->event_loop->shutdown();
    {
      std::lock_guard guard(session_->model->lock());
      exit_status_ = session_->exit_status;
    }
    cx.emit(TerminalManagerEvent{terminal_manager_event::Exited{exit_status_}});
  }
  // The view and its models follow the session through the relay.
  cx.app.update_model(model_events_, [&](TerminalModelEvents& relay, TerminalModelEvents::Context& rcx) {
    relay.relay(event, rcx);
  });
  cx.app.notify_view(view_.window_id(), view_.id());
}

void TerminalManager::record_in_history(const events::BlockExecutionStarted& started, Context& cx) {
  using history::History;
  if (!cx.app.has_singleton_model<History>()) return;
  // The block's facts as the shell starts the command: its start time is the one the finished
  // block reports, which finds this entry again for the exit code.
  history::ActiveBlockFacts facts;
  std::optional<std::uint64_t> session_id;
  {
    std::lock_guard guard(session_->model->lock());
    const model::block::Block* block = session_->block_list->block_by_id(started.block_id);
    if (!block) return;
    session_id = block->session_id;
    facts.pwd = block->pwd;
    facts.git_branch = block->git_branch;
    if (block->start_ts()) facts.start_ts = history::timestamp_of(*block->start_ts());
  }
  if (!session_id) return;
  const auto session = cx.app.read_model(sessions_).get(model::session::SessionId{*session_id});
  if (!session) return;
  cx.app.update_model(cx.app.get_singleton_model<History>(), [&](History& h, auto&) {
    history::record_executed_command({started.command, session->info().session_id, std::nullopt, std::nullopt},
                                     *session, [&facts] { return facts; }, h);
  });
}

void TerminalManager::execute_command(std::string_view command, const writeable_pty::CommandExecutionSource& source) {
  if (session_->options.views_shared_session) {
    if (session_->shared_command) session_->shared_command(command);
    return;
  }
  session_->controller->execute_command(command, session_->shell(), source);
}

void TerminalManager::set_shared_command(std::function<void(std::string_view command)> send) {
  session_->shared_command = std::move(send);
}

void TerminalManager::write_bytes(std::string bytes) {
  session_->controller->write_to_pty(writeable_pty::pty_write::Bytes{std::move(bytes)});
}

void TerminalManager::request_completions(std::string buffer, writeable_pty::CompletionResults results) {
  session_->controller->request_shell_completions(std::move(buffer), std::move(results));
}

void TerminalManager::shutdown() {
  if (session_->event_loop) session_->event_loop->shutdown();
}

void TerminalManager::resize(kivoui::Vec2 pane_size, CellSize cell) { session_->resize(pane_size, cell); }

void TerminalManager::Session::resize(kivoui::Vec2 pane_size, CellSize new_cell) {
  const model::grid::GridSize size = grid_size_for(pane_size, new_cell);
  // A pane squeezed to two cells across or fewer (a window made as small as it goes) keeps the
  // session at its size: bash's and zsh's line editors fail on a terminal two columns wide (a
  // division by zero, a corrupted heap), and the session would end with them.
  if (size.columns <= 2) return;
  {
    std::lock_guard guard(model->lock());
    const model::grid::GridSize old{pty_size.rows, pty_size.cols, cell.width, cell.line_height};
    model->apply_size_update(model::SizeUpdate{.old_size = old, .new_size = size});
  }
  cell = new_cell;
  // A font change can keep the pixel size and change the cell count; the shell learns both.
  const PtySize pty = pty_size_for(size, new_cell);
  if (pty == pty_size) return;
  pty_size = pty;
  send(pty_message::Resize{pty});
}

}  // namespace kivo::terminal::local_tty

namespace kivo::terminal::local_tty {

namespace sharer = shared_session::sharer;
using model::SharedSessionStatus;

model::SharedSessionStatus TerminalManager::shared_session_status() const {
  std::lock_guard guard(session_->model->lock());
  return session_->model->shared_session_status();
}

namespace {
// What a share reads of the live session while it streams: the latest block for a resume, and
// whether what the shell prints now is the user's (not a hidden in-band command's). Keeps the
// session's model and block list alive as long as the share holds it.
class LiveShare final : public sharer::SharedTerminal {
 public:
  LiveShare(std::shared_ptr<void> owner, model::TerminalModel& model, model::blocks::BlockList& blocks)
      : owner_(std::move(owner)), model_(model), blocks_(blocks),
        share_(model.lock(), blocks, [terminal = &model] { return terminal->is_alt_screen_active(); }) {}
  sync::FairMutex& lock() override { return model_.lock(); }
  std::size_t block_count() const override { return share_.block_count(); }
  bool is_shareable(std::size_t block) const override { return share_.is_shareable(block); }
  std::string serialized_block(std::size_t block) const override { return share_.serialized_block(block); }
  std::string block_id(std::size_t block) const override { return share_.block_id(block); }
  bool alt_screen_active() const override { return share_.alt_screen_active(); }
  bool last_block_long_running() const override { return share_.last_block_long_running(); }
  bool shares_output() const override {
    return blocks_.blocks().empty() || !blocks_.active_block().is_in_band_command();
  }

 private:
  std::shared_ptr<void> owner_;
  model::TerminalModel& model_;
  model::blocks::BlockList& blocks_;
  sharer::BlockListShare share_;
};
}  // namespace

void TerminalManager::start_sharing(const sharer::ScrollbackStart& start, sharer::ShareDetails details,
                                    sharer::SharerNetworkDeps deps, Context& cx) {
  Session& s = *session_;
  {
    std::lock_guard guard(s.model->lock());
    const SharedSessionStatus status = s.model->shared_session_status();
    if (model::is_sharer(status) || model::is_viewer(status)) return;
    s.model->set_shared_session_status(SharedSessionStatus::SharePending);
    // Sharing over the server's websocket: the session's own events are what goes out.
    if (!deps.network_task && !deps.terminal_events) {
      auto [events_tx, events_rx] = sync::unbounded<model::OrderedTerminalEvent>();
      s.model->set_ordered_events(std::move(events_tx));
      deps.terminal_events = std::move(events_rx);
      owns_ordered_events_ = true;
      if (!deps.live_terminal) deps.live_terminal = std::make_shared<LiveShare>(session_, *s.model, *s.block_list);
    }
  }
  model::TerminalModel* terminal = s.model.get();
  sharer::BlockListShare share(s.model->lock(), *s.block_list, [terminal] { return terminal->is_alt_screen_active(); });
  auto network = sharer::SharerNetwork::create(cx.app, share, start, std::move(details), std::move(deps));
  if (!cx.app.read_model(network).started()) {
    // Over the team's limit: refused before anything reached the server.
    {
      std::lock_guard guard(s.model->lock());
      s.model->set_shared_session_status(SharedSessionStatus::NotShared);
      release_ordered_events();
    }
    cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) {
      v.show_toast(sharer::initialize_failure_message(sharer::sharer_event::InitializeFailure::ScrollbackTooLarge), vcx);
    });
    return;
  }
  sharer_network_ = network;
  cx.subscribe<sharer::SharerNetworkEvent>(
      network, [](TerminalManager& manager, const sharer::SharerNetworkEvent& event, Context& mc) {
        manager.handle_sharer_event(event, mc);
      });
  // Viewers see the prompt the sharer sees, whenever its chips change.
  const auto& chips = cx.app.read_view(view_).chip_prompt();
  if (chips && !observing_prompt_) {
    observing_prompt_ = true;
    cx.observe(chips->id(), [](TerminalManager& manager, kivoui::EntityId, Context& mc) { manager.send_prompt(mc); });
  }
  send_prompt(cx);
  // Viewers see the sharer's selection; the view redraws whenever it changes.
  if (!observing_view_) {
    observing_view_ = true;
    cx.observe(view_.id(), [](TerminalManager& manager, kivoui::EntityId, Context& mc) { manager.send_selection(mc); });
  }
  send_selection(cx);
}

std::optional<shared_session::protocol::Selection> TerminalManager::shared_selection(const AppContext& app) const {
  using kivo_core::semantic_selection::SemanticSelection;
  if (!app.has_singleton_model<SemanticSelection>()) return std::nullopt;
  return view::shared_session::shared_session_selection(
      *session_->model, *session_->block_list, app.read_view(view_).selected_blocks(),
      settings::input_mode::is_pinned_to_top(app), app.read_model(app.get_singleton_model<SemanticSelection>()));
}

void TerminalManager::send_selection(Context& cx) {
  if (!sharer_network_) return;
  auto selection = shared_selection(cx.app);
  if (!selection) return;
  cx.app.update_model(*sharer_network_, [&](shared_session::sharer::SharerNetwork& n, auto&) {
    n.send_selection_update(std::move(*selection));
  });
}

void TerminalManager::send_prompt(Context& cx) {
  // With the shell's own prompt there is no chip prompt to show: the viewers see the shell's.
  if (!sharer_network_ || settings::chosen_honor_ps1(cx.app, session_->options.honor_ps1)) return;
  const auto& chips = cx.app.read_view(view_).chip_prompt();
  std::optional<model::block::PromptSnapshot> snapshot;
  if (chips) snapshot = input::chip_prompt_snapshot(cx.app, *chips);
  cx.app.update_model(*sharer_network_,
                      [&](sharer::SharerNetwork& n, sharer::SharerNetwork::Context&) { n.update_active_prompt(snapshot); });
}

void TerminalManager::stop_sharing(std::optional<shared_session::protocol::EndSessionReason> reason, Context& cx) {
  {
    std::lock_guard guard(session_->model->lock());
    if (!model::is_sharer(session_->model->shared_session_status())) {
      logger()->warn("Attempted to stop sharing current session that is not being shared");
    } else {
      session_->model->set_shared_session_status(SharedSessionStatus::NotShared);
    }
    release_ordered_events();
  }
  participant_roles_.clear();
  if (auto presence = cx.app.read_view(view_).presence()) {
    cx.app.update_model(*presence, [](shared_session::SessionPresence& p, auto& pc) { p.end(pc); });
  }
  shared_session::Manager::note_share_ended(cx.app, view_.id());
  if (inactivity_timer_) {
    cx.app.update_model(*inactivity_timer_, [](sharer::InactivityTimer& t, auto&) { t.stop(); });
    inactivity_timer_.reset();
    cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) {
      v.set_sharer_activity(std::nullopt);
      v.close_sharer_inactivity_warning(vcx);
    });
  }
  auto network = std::move(sharer_network_);
  sharer_network_.reset();
  if (network) {
    // The end goes out behind what was queued; a connect still under way is given up, and one
    // that completes later opens nothing.
    cx.app.update_model(*network, [&](sharer::SharerNetwork& n, sharer::SharerNetwork::Context& nc) {
      if (reason) n.sends().send_upstream_message(shared_session::protocol::sharer_upstream::EndSession{*reason});
      n.close(nc);
    });
  }
}

void TerminalManager::release_ordered_events() {
  if (!owns_ordered_events_) return;
  owns_ordered_events_ = false;
  session_->model->set_ordered_events(std::nullopt);
}

void TerminalManager::continue_sharing(Context& cx) {
  if (!inactivity_timer_) return;
  cx.app.update_model(*inactivity_timer_,
                      [](sharer::InactivityTimer& t, sharer::InactivityTimer::Context& tc) { t.continue_sharing(tc); });
  cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) { v.close_sharer_inactivity_warning(vcx); });
}

void TerminalManager::start_inactivity_timer(Context& cx) {
  if (!inactivity_timer_) {
    auto timer = cx.app.add_model<sharer::InactivityTimer>([](auto&) { return sharer::InactivityTimer(); });
    cx.subscribe<sharer::InactivityEvent>(
        timer, [](TerminalManager& manager, const sharer::InactivityEvent& event, Context& mc) {
          manager.handle_inactivity_event(event, mc);
        });
    inactivity_timer_ = timer;
  }
  cx.app.update_model(*inactivity_timer_,
                      [](sharer::InactivityTimer& t, sharer::InactivityTimer::Context& tc) { t.restart(tc); });
  // The sharer's own actions in the view start the timing over. A share that starts again
  // replaces the channel; the old one closes with its sender.
  auto [activity, heard] = sync::unbounded<view::SharerActivity>();
  cx.spawn_stream(
      std::move(heard),
      [](TerminalManager& manager, view::SharerActivity, Context& mc) {
        if (!manager.inactivity_timer_) return;
        mc.app.update_model(*manager.inactivity_timer_,
                            [](sharer::InactivityTimer& t, sharer::InactivityTimer::Context& tc) { t.restart(tc); });
      },
      [](TerminalManager&, Context&) {});
  cx.app.update_view(view_, [&](view::TerminalView& v, ViewContext&) { v.set_sharer_activity(std::move(activity)); });
}

void TerminalManager::handle_inactivity_event(const sharer::InactivityEvent& event, Context& cx) {
  namespace ie = sharer::inactivity_event;
  using shared_session::protocol::Role;
  if (!sharer_network_) return;
  if (std::holds_alternative<ie::RevokeRoles>(event)) {
    const bool anyone_edits = std::any_of(participant_roles_.begin(), participant_roles_.end(),
                                          [](const auto& entry) { return entry.second != Role::Reader; });
    if (!anyone_edits) return;
    send_to_server(shared_session::protocol::sharer_upstream::UpdateAllRolesToReader{
                       shared_session::protocol::ParticipantRoleChangedReason::InactivityLimitReached},
                   cx);
    // Until the server confirms, nobody's edits are taken.
    for (auto& entry : participant_roles_) entry.second = Role::Reader;
    cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) {
      v.show_toast("Shared editing permissions were revoked due to inactivity", vcx);
    });
  } else if (const auto* warning = std::get_if<ie::ShowWarning>(&event)) {
    // The answer goes to the timer, which reports a stop back here; the timer holds no handle
    // of the view or of this manager.
    view::TerminalView::InactivityAnswer answer =
        [timer = *inactivity_timer_](const sharer::SharerInactivityModalEvent& choice, ViewContext& vcx) {
          const bool stop = std::holds_alternative<sharer::inactivity_modal_event::StopSharing>(choice);
          vcx.app.update_model(timer, [stop](sharer::InactivityTimer& t, sharer::InactivityTimer::Context& tc) {
            if (stop) {
              t.stop_sharing(tc);
            } else {
              t.continue_sharing(tc);
            }
          });
        };
    cx.app.update_view(view_, [&](view::TerminalView& v, ViewContext& vcx) {
      v.show_sharer_inactivity_warning(warning->countdown, std::move(answer), vcx);
    });
  } else if (const auto* tick = std::get_if<ie::CountdownTick>(&event)) {
    cx.app.update_view(view_, [&](view::TerminalView& v, ViewContext& vcx) { v.update_inactivity_countdown(tick->remaining, vcx); });
  } else if (std::holds_alternative<ie::End>(event)) {
    stop_sharing(shared_session::protocol::EndSessionReason::InactivityLimitReached, cx);
    cx.app.update_view(view_, [](view::TerminalView& v, ViewContext& vcx) {
      v.close_sharer_inactivity_warning(vcx);
      v.show_toast("Sharing ended due to inactivity", vcx);
    });
  } else if (std::holds_alternative<ie::StopSharing>(event)) {
    stop_sharing(shared_session::protocol::EndSessionReason::EndedBySharer, cx);
  }
}

std::optional<shared_session::protocol::Role> TerminalManager::participant_role(const std::string& participant) const {
  const auto found = participant_roles_.find(participant);
  if (found == participant_roles_.end()) return std::nullopt;
  return found->second;
}

void TerminalManager::send_to_server(const shared_session::protocol::SharerUpstreamMessage& message, Context& cx) {
  if (!sharer_network_) return;
  cx.app.update_model(*sharer_network_, [&](sharer::SharerNetwork& n, sharer::SharerNetwork::Context&) {
    n.sends().send_upstream_message(message);
  });
}

// A command runs only for the active block while it is idle, and only for an executor.
void TerminalManager::handle_viewer_command(const sharer::sharer_event::CommandExecutionRequested& request,
                                            Context& cx) {
  using kivo_core::features::FeatureFlag;
  sharer::ViewerRequestFacts facts{
      .feature_enabled = kivo_core::features::is_enabled(FeatureFlag::SharedSessionRealTimeCollabInput)};
  {
    std::lock_guard guard(session_->model->lock());
    const auto& active = session_->block_list->active_block();
    facts.targets_active_block = active.id() == request.block_id;
    facts.active_block_busy = is_long_running(active, std::chrono::steady_clock::now());
  }
  facts.role = participant_role(request.participant_id);
  const auto decision = sharer::decide_command_execution(facts);
  if (std::holds_alternative<sharer::viewer_request::Allow>(decision)) {
    execute_command(request.command, writeable_pty::command_source::SharedSession{request.participant_id, request.block_id});
  } else if (const auto* reject = std::get_if<sharer::viewer_request::Reject>(&decision)) {
    send_to_server(shared_session::protocol::sharer_upstream::RejectCommandExecutionRequest{
                       request.request_id, request.participant_id, reject->reason},
                   cx);
  } else if (std::holds_alternative<sharer::viewer_request::UnknownRole>(decision)) {
    logger()->warn("Failed to get viewer's role during command");
  }
}

// Bytes reach only a program that is running, and only from an executor.
void TerminalManager::handle_viewer_bytes(const sharer::sharer_event::WriteToPtyRequested& request, Context& cx) {
  using kivo_core::features::FeatureFlag;
  sharer::ViewerRequestFacts facts{
      .feature_enabled = kivo_core::features::is_enabled(FeatureFlag::SharedSessionWriteToLongRunningCommands)};
  {
    std::lock_guard guard(session_->model->lock());
    facts.active_block_busy = is_long_running(session_->block_list->active_block(), std::chrono::steady_clock::now());
  }
  facts.targets_active_block = true;
  facts.role = participant_role(request.request_id.participant_id);
  const auto decision = sharer::decide_write_to_pty(facts);
  if (std::holds_alternative<sharer::viewer_request::Allow>(decision)) {
    write_bytes(request.bytes);
  } else if (const auto* reject = std::get_if<sharer::viewer_request::Reject>(&decision)) {
    send_to_server(shared_session::protocol::sharer_upstream::RejectWriteToPtyRequest{
                       request.request_id, sharer::write_to_pty_failure(reject->reason)},
                   cx);
  } else if (std::holds_alternative<sharer::viewer_request::UnknownRole>(decision)) {
    logger()->warn("Failed to get viewer's role during write to pty requested");
  }
}

void TerminalManager::handle_sharer_event(const sharer::SharerNetworkEvent& event, Context& cx) {
  namespace ev = sharer::sharer_event;
  const auto toast = [&](std::string text) {
    cx.app.update_view(view_, [&](view::TerminalView& v, ViewContext& vcx) { v.show_toast(std::move(text), vcx); });
  };
  const auto set_status = [&](SharedSessionStatus status) {
    std::lock_guard guard(session_->model->lock());
    session_->model->set_shared_session_status(status);
    if (status == SharedSessionStatus::NotShared) release_ordered_events();
  };
  const auto presence = [&](auto&& update) {
    if (auto handle = cx.app.read_view(view_).presence()) cx.app.update_model(*handle, update);
  };
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::SessionInitialized>) {
          std::optional<SharedSessionStatus> next;
          {
            std::lock_guard guard(session_->model->lock());
            next = sharer::status_after_session_initialized(session_->model->shared_session_status(),
                                                            sharer_network_.has_value());
            if (next) session_->model->set_shared_session_status(*next);
          }
          if (!next) {
            logger()->warn("Ignoring a shared session that was created after sharing stopped");
            return;
          }
          cx.app.update_model(*sharer_network_, [&](sharer::SharerNetwork& n, sharer::SharerNetwork::Context&) {
            n.sends().set_participant_id(e.participant_id);
          });
          // A resumed share keeps its entry; the registry replaces it in place.
          shared_session::Manager::note_share_started(cx.app, view_, e.session_id, shared_model());
          start_inactivity_timer(cx);
          presence([&](shared_session::SessionPresence& p, auto& pc) { p.start_sharing(e.participant_id, 0, pc); });
        } else if constexpr (std::is_same_v<E, ev::FailedToInitializeSession>) {
          set_status(SharedSessionStatus::NotShared);
          if (!e.details.empty()) logger()->warn("Failed to share the session: {}", e.details);
          // Out of shared sessions the pane group's share modal says so; no toast then.
          if (e.reason != ev::InitializeFailure::NoQuotaSessionsCreated) {
            toast(sharer::initialize_failure_message(e.reason));
          }
          sharer_network_.reset();
        } else if constexpr (std::is_same_v<E, ev::SessionTerminated>) {
          std::uint64_t limit = sharer::default_scrollback_limit;
          if (sharer_network_) {
            limit = cx.app.read_model(*sharer_network_).scrollback_limit();
          }
          stop_sharing(std::nullopt, cx);
          toast(sharer::limit_message(e.reason, limit));
        } else if constexpr (std::is_same_v<E, ev::FailedToReconnect>) {
          stop_sharing(std::nullopt, cx);
          toast("Something went wrong. Please try sharing again.");
        } else if constexpr (std::is_same_v<E, ev::ParticipantRoleChanged>) {
          participant_roles_[e.participant_id] = e.role;
          presence([&](shared_session::SessionPresence& p, auto& pc) { p.set_participant_role(e.participant_id, e.role, pc); });
        } else if constexpr (std::is_same_v<E, ev::ParticipantListUpdated>) {
          // The server's list is the whole truth about who may edit.
          if (e.list) {
            participant_roles_.clear();
            for (const auto& viewer : e.list->viewers) participant_roles_[viewer.info.id] = viewer.role;
            presence([&](shared_session::SessionPresence& p, auto& pc) { p.update_participants(*e.list, pc); });
          }
        } else if constexpr (std::is_same_v<E, ev::ParticipantPresenceUpdated>) {
          presence([&](shared_session::SessionPresence& p, auto& pc) { p.update_presence(e.update, pc); });
        } else if constexpr (std::is_same_v<E, ev::CommandExecutionRequested>) {
          handle_viewer_command(e, cx);
        } else if constexpr (std::is_same_v<E, ev::WriteToPtyRequested>) {
          handle_viewer_bytes(e, cx);
        } else {
          // Reports of the network task, reconnection progress: nothing to change here.
        }
      },
      event);
}

}  // namespace kivo::terminal::local_tty
