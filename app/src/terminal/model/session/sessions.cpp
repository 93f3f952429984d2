/*
 * Keeps a pane's sessions by id and connects each to the executor that runs its commands.
 * record_bootstrap_start notes a time that on_bootstrapped later consumes; on_bootstrapped picks
 * the executor, stores the session and its channels, then tells History and the listeners. From
 * there send_executor_event queues command output, which reaches the executor only when pump runs.
 * add_sessions_model supplies the callbacks from the application, and the free functions at the
 * end answer questions about blocks and sessions through get.
 */
#include "terminal/model/session/sessions.h"

#include "log.h"
#include "settings/debug.h"
#include "terminal/history.h"
#include "terminal/model/block/block.h"
#include "terminal/shell/command_line.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/session/command_executor/tmux_executor.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session";
}

Sessions::Sessions(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx, SessionsDeps deps)
    : pty_controller_tx_(std::move(pty_controller_tx)), deps_(std::move(deps)) {}

void Sessions::record_bootstrap_start(SessionId session) {
  bootstrap_start_times_[session] = std::chrono::steady_clock::now();
  // Each callback in deps_ is optional; an empty std::function would throw when called, hence the
  // test before each use.
  if (deps_.emit) deps_.emit(sessions_event::PendingSessionStarted{session});
}

void Sessions::on_bootstrapped(const SessionInfo& info, std::optional<std::string> spawning_command,
                               const std::vector<std::string>& restored, std::optional<double> rcfiles_duration) {
  const SessionId id = info.session_id;
  std::optional<std::chrono::steady_clock::time_point> started;
  // The start time is taken out once used, so a second bootstrap of the same id is not timed from
  // the first one's start.
  if (auto it = bootstrap_start_times_.find(id); it != bootstrap_start_times_.end()) {
    started = it->second;
    bootstrap_start_times_.erase(it);
  }
  Wiring wiring;
  if (executor_override_) {
    wiring.executor = executor_override_;
  } else {
    // Stays null when no spawning session was named or when the registry does not hold it;
    // choose_executor has to accept both.
    const SessionInfo* spawning = nullptr;
    if (info.spawning_session_id) {
      if (auto it = sessions_.find(*info.spawning_session_id); it != sessions_.end()) spawning = &it->second->info();
    }
    auto settings = deps_.executor_settings ? deps_.executor_settings() : ExecutorSettings{};
    auto chosen = choose_executor(info, spawning, pty_controller_tx_, settings);
    wiring.executor = chosen.executor;
    wiring.rejected = std::move(chosen.rejected_commands);
    // The channel is split: the sender goes into the map that send_executor_event searches, the
    // receiver into the wiring that pump drains. Both are stored under the same id and have to be
    // replaced together.
    if (chosen.wants_executed_events) {
      auto [tx, rx] = sync::unbounded<ExecutedExecutorCommandEvent>();
      executed_command_senders_.insert_or_assign(id, std::move(tx));
      wiring.events = std::move(rx);
    } else {
      // Removes the sender of an earlier session with this id, so that send_executor_event no
      // longer finds a channel for it.
      executed_command_senders_.erase(id);
    }
  }
  auto session = std::make_shared<const Session>(info, wiring.executor);
  auto logger = log::get(log_target);
  logger->info("Shell is bootstrapped with session_id {}", debug_text(id));
  // Timing is logged only when both the start and the rc file duration are known.
  if (started && rcfiles_duration) {
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count();
    logger->debug("Bootstrap took {:.3f}s, {:.3f}s of it in rc files", total, *rcfiles_duration);
  }
  // Stored before History and the listeners are told, so a handler of SessionBootstrapped can
  // already look up the id. An id seen before gets the new Session, while holders of the old
  // pointer keep the old one alive.
  sessions_.insert_or_assign(id, session);
  wiring_.insert_or_assign(id, std::move(wiring));
  if (deps_.register_history) deps_.register_history(session, restored);
  if (deps_.emit) {
    deps_.emit(sessions_event::SessionBootstrapped{std::move(spawning_command), info.shell, info.subshell_info, id,
                                                   info.session_type});
  }
}

std::shared_ptr<const Session> Sessions::get(SessionId session) const {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : it->second;
}

void Sessions::send_executor_event(SessionId session, ExecutedExecutorCommandEvent event) {
  auto it = executed_command_senders_.find(session);
  // A session without a channel is normal, as not every executor wants these events, so the event
  // is dropped without a log line. A refused send is logged as an error.
  if (it == executed_command_senders_.end()) return;
  if (!it->second.try_send(std::move(event))) {
    log::get(log_target)->error("Failed to send ExecutedExecutorCommandEvent to InBandCommandExecutor: Disconnected");
  }
}

void Sessions::set_prompt_environment(SessionId session, std::map<std::string, std::string> environment) {
  auto it = prompt_environment_.find(session);
  // Compared before the new value is moved in. A first environment that is empty counts as no
  // change, so nothing is emitted; setting {A=1} twice emits once.
  const bool changed = it == prompt_environment_.end() ? !environment.empty() : it->second != environment;
  prompt_environment_[session] = std::move(environment);
  if (changed && deps_.emit) deps_.emit(sessions_event::PromptEnvironmentChanged{session});
}

void Sessions::record_activity(SessionId session) {
  activity_[session] = std::chrono::steady_clock::now();
  if (deps_.emit) deps_.emit(sessions_event::ActivityRecorded{session});
}

std::optional<std::chrono::steady_clock::time_point> Sessions::latest_activity(SessionId session) const {
  const auto it = activity_.find(session);
  if (it == activity_.end()) return std::nullopt;
  return it->second;
}

// Drains each session's channels until they are empty, without blocking. Executed commands go to
// an in-band or tmux executor, rejected ones only to an in-band executor; for another executor
// type the items are still taken out and discarded.
void Sessions::pump() {
  for (auto& [id, wiring] : wiring_) {
    if (wiring.events) {
      while (auto event = wiring.events->try_recv()) {
        if (auto* in_band = dynamic_cast<InBandCommandExecutor*>(wiring.executor.get())) {
          in_band->on_executed_command(std::move(*event));
        } else if (auto* tmux = dynamic_cast<TmuxCommandExecutor*>(wiring.executor.get())) {
          tmux->on_executed_command(std::move(*event));
        }
      }
    }
    if (wiring.rejected) {
      while (auto rejected = wiring.rejected->try_recv()) {
        if (auto* in_band = dynamic_cast<InBandCommandExecutor*>(wiring.executor.get())) in_band->on_rejected_command(*rejected);
      }
    }
  }
}

kivoui::core::ModelHandle<Sessions> add_sessions_model(
    kivoui::core::AppContext& app, sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx) {
  return app.add_model<Sessions>([&](kivoui::core::ModelContext<Sessions>& cx) {
    SessionsDeps deps;
    // Holds its own copy of the context, because the callback outlives this setup function;
    // mutable lets it call emit on that copy.
    deps.emit = [cx](SessionsEvent event) mutable { cx.emit(std::move(event)); };
    // Runs anew for each bootstrap that has no executor override, so a changed debug setting
    // applies to the next session and not to those already running. Without the DebugSettings
    // model the defaults stand.
    deps.executor_settings = [&app = cx.app] {
      using namespace ::kivo::settings::debug;
      ExecutorSettings settings;
      if (app.has_singleton_model<DebugSettings>()) {
        const auto& debug = app.read_model(app.get_singleton_model<DebugSettings>());
        settings.in_band_generators_for_all_sessions = debug.get<AreInBandGeneratorsForAllSessionsEnabled>();
        settings.disable_in_band_commands = debug.get<ForceDisableInBandGenerators>();
      }
      return settings;
    };
    deps.register_history = [&app = cx.app](const std::shared_ptr<const Session>& session,
                                            const std::vector<std::string>& restored) {
      using ::kivo::terminal::history::History;
      if (!app.has_singleton_model<History>()) return;
      app.update_model(app.get_singleton_model<History>(), [&](History& h, auto&) {
        // Without restored commands the session is only initialised; otherwise restore_session
        // receives the session together with the commands, in their given order.
        if (restored.empty()) return h.init_session(session);
        // The restored blocks' hosts are not known here: each is taken as the session's.
        std::vector<std::pair<std::string, std::optional<::kivo::terminal::history::ShellHost>>> commands;
        for (const auto& command : restored) commands.emplace_back(command, std::nullopt);
        h.restore_session(session, commands);
      });
    };
    return Sessions(std::move(pty_controller_tx), std::move(deps));
  });
}

namespace {

// The word's text is moved out of the local list; text without a command word gives nullopt.
std::optional<std::string> first_command_word(std::string_view text, ShellType shell) {
  auto words = shell::command_words(text, shell);
  if (words.empty()) return std::nullopt;
  return std::move(words.front().text);
}

}  // namespace

std::shared_ptr<const Session> session_of(const block::Block& block, const Sessions& sessions) {
  return block.session_id ? sessions.get(SessionId{*block.session_id}) : nullptr;
}

// Three outcomes: nullopt for an unknown session must not be read as false, which means a known
// session with another shell.
std::optional<bool> runs_powershell(const Sessions& sessions, SessionId session) {
  const auto record = sessions.get(session);
  if (!record) return std::nullopt;
  return record->info().shell.shell_type == ShellType::PowerShell;
}

std::optional<std::string> top_level_command(const block::Block& block, const Sessions& sessions) {
  const auto session = session_of(block, sessions);
  if (!session) return std::nullopt;
  const ShellType shell = session->info().shell.shell_type;
  auto word = first_command_word(block.command_text(), shell);
  if (!word) return std::nullopt;
  // With ll='ls -l', the block "ll /tmp" has the first word "ll", whose expansion starts with
  // "ls", so "ls" is returned. The result is not looked up again, so an alias that names itself
  // cannot loop.
  if (auto expansion = session->alias_value(*word)) {
    // An expansion without a command word, such as an empty one, leaves the typed word as the
    // answer.
    if (auto expanded = first_command_word(*expansion, shell)) return expanded;
  }
  return word;
}

}  // namespace kivo::terminal::model::session
