/*
 * Picks the command executor for a session by testing the possibilities in a fixed order: tmux,
 * legacy ssh, local, no-op, in-band. The first match wins, so moving a test changes which sessions
 * reach the later ones. The result also tells the caller whether to feed executed-command events
 * to the executor, and for the in-band one carries the receiving end of its rejection channel.
 */
#include "terminal/model/session/command_executor/choose.h"

#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/session/command_executor/git_bash_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "terminal/model/session/command_executor/remote_command_executor.h"
#include "terminal/model/session/command_executor/tmux_executor.h"
#include "terminal/model/session/command_executor/wsl_command_executor.h"

namespace kivo::terminal::model::session {

namespace {

constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor";

// The WSL distribution the spawning session ran in, where its ssh client lives.
std::optional<std::string> spawning_wsl_distro(const SessionInfo* spawning) {
  if (!spawning) return std::nullopt;
  // The recorded name comes first; the launch data is consulted only when there is none.
  if (spawning->wsl_name) return spawning->wsl_name;
  if (spawning->launch_data) {
    if (auto* wsl = std::get_if<local_tty::launch_data::Wsl>(&*spawning->launch_data)) return wsl->distro;
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<CommandExecutor> local_executor(const SessionInfo& info, const ExecutorSettings& settings) {
  const ShellType shell = info.shell.shell_type;
  // Without launch data no executable path is known, so a WSL name decides between the two
  // executors and the local one gets only the shell type.
  if (!info.launch_data) {
    if (info.wsl_name) return std::make_shared<WslCommandExecutor>(*info.wsl_name, shell);
    return std::make_shared<LocalCommandExecutor>(std::nullopt, shell);
  }
  return std::visit(
      [&](const auto& launch) -> std::shared_ptr<CommandExecutor> {
        using Launch = std::decay_t<decltype(launch)>;
        // The branch is chosen at compile time for each launch type, since only some of them have
        // a distro. Every type other than Wsl and GitBash lands in the last branch and must have
        // an executable_path.
        if constexpr (std::is_same_v<Launch, local_tty::launch_data::Wsl>) {
          return std::make_shared<WslCommandExecutor>(launch.distro, shell);
        } else if constexpr (std::is_same_v<Launch, local_tty::launch_data::GitBash>) {
          return std::make_shared<GitBashCommandExecutor>(settings.windows_native_shell_path, launch.executable_path);
        } else {
          return std::make_shared<LocalCommandExecutor>(launch.executable_path, shell);
        }
      },
      *info.launch_data);
}

ChosenExecutor choose_executor(const SessionInfo& info, const SessionInfo* spawning,
                               const sync::Sender<writeable_pty::PtyControllerRequest>& pty_controller_tx,
                               ExecutorSettings settings) {
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::is_enabled;
  auto logger = log::get(log_target);
  // A session whose spawning session is already in tmux control mode does not get its own tmux
  // executor; it goes on to the tests below.
  if (is_enabled(FeatureFlag::SSHTmuxWrapper) && info.tmux_control_mode && (!spawning || !spawning->tmux_control_mode)) {
    logger->info("creating a tmux executor!");
    return {std::make_shared<TmuxCommandExecutor>(pty_controller_tx), true, std::nullopt};
  }
  const bool all_in_band = settings.in_band_generators_for_all_sessions;
  if (info.session_type == SessionType::Remote) {
    // A remote session passes this test only with a legacy ssh socket and with neither the feature
    // flag nor the debug setting asking for in-band commands. One without such a socket falls
    // through to the in-band choice.
    if (info.legacy_ssh && !is_enabled(FeatureFlag::InBandGeneratorsForSSH) && !all_in_band) {
      logger->info("creating a legacy ssh executor!");
      return {std::make_shared<RemoteCommandExecutor>(info.legacy_ssh->socket_path, spawning_wsl_distro(spawning)), false,
              std::nullopt};
    }
  } else if (!all_in_band) {
    logger->info("creating a local executor!");
    return {local_executor(info, settings), false, std::nullopt};
  }
  // Read only by sessions that got this far, so tmux, legacy ssh and local executors are
  // unaffected by it. With both debug settings on, a local session ends up here with the no-op
  // executor.
  if (settings.disable_in_band_commands) {
    logger->info("creating a no-op executor!");
    return {std::make_shared<NoOpCommandExecutor>(), false, std::nullopt};
  }
  logger->info("creating an in-band command executor!");
  // The executor gets the sending end, and the receiving end goes to the caller in
  // rejected_commands.
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  return {std::make_shared<InBandCommandExecutor>(pty_controller_tx, rejected_tx), true, std::move(rejected_rx)};
}

}  // namespace kivo::terminal::model::session
