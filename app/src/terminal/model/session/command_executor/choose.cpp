#include "terminal/model/session/command_executor/choose.h"

#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "terminal/model/session/command_executor/tmux_executor.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor";
}

ChosenExecutor choose_executor(const SessionInfo& info, const SessionInfo* spawning,
                               const sync::Sender<writeable_pty::PtyControllerRequest>& pty_controller_tx,
                               ExecutorSettings settings) {
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::is_enabled;
  auto logger = log::get(log_target);
  if (is_enabled(FeatureFlag::SSHTmuxWrapper) && info.tmux_control_mode && (!spawning || !spawning->tmux_control_mode)) {
    logger->info("creating a tmux executor!");
    return {std::make_shared<TmuxCommandExecutor>(pty_controller_tx), true, std::nullopt};
  }
  const bool all_in_band = settings.in_band_generators_for_all_sessions;
  if (info.session_type == SessionType::Remote) {
    if (info.legacy_ssh && !is_enabled(FeatureFlag::InBandGeneratorsForSSH) && !all_in_band) {
      logger->info("creating a legacy ssh executor!");
      return {std::make_shared<RemoteCommandExecutor>(info.legacy_ssh->socket_path), false, std::nullopt};
    }
  } else if (!all_in_band) {
    logger->info("creating a local executor!");
    // WSL and Git Bash launches do not exist on this platform; every local shell is run directly.
    std::optional<std::filesystem::path> path;
    if (info.launch_data) {
      if (auto* exe = std::get_if<local_tty::launch_data::Executable>(&*info.launch_data)) path = exe->executable_path;
    }
    return {std::make_shared<LocalCommandExecutor>(path, info.shell.shell_type), false, std::nullopt};
  }
  if (settings.disable_in_band_commands) {
    logger->info("creating a no-op executor!");
    return {std::make_shared<NoOpCommandExecutor>(), false, std::nullopt};
  }
  logger->info("creating an in-band command executor!");
  auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
  return {std::make_shared<InBandCommandExecutor>(pty_controller_tx, rejected_tx), true, std::move(rejected_rx)};
}

}  // namespace kivo::terminal::model::session
