#include "terminal/model/session/history_file_read.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "log.h"
#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/shell/history_file.h"
#include "terminal/shell/quote.h"

namespace kivo::terminal::model::session {

namespace {

constexpr std::string_view log_target = "kivo::terminal::model::session";

// "~" and "~/..." name the session's home folder (as it reported it, else the program's).
std::filesystem::path local_path(const SessionInfo& info, const std::string& candidate) {
  if (candidate == "~" || candidate.starts_with("~/")) {
    std::string home = info.home_dir ? *info.home_dir : (std::getenv("HOME") ? std::getenv("HOME") : "");
    return std::filesystem::path(home) / candidate.substr(candidate.size() > 1 ? 2 : 1);
  }
  return candidate;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "AsyncFsError(\"cannot open " + path.string() + "\")";
    return std::nullopt;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) {
    error = "AsyncFsError(\"cannot read " + path.string() + "\")";
    return std::nullopt;
  }
  return std::move(contents).str();
}

}  // namespace

std::string cat_command(ShellType shell, const std::string& candidate) {
  if (candidate.starts_with("~/")) return "cat ~/" + quote_for_shell(shell, candidate.substr(2));
  return "cat " + quote_for_shell(shell, candidate);
}

std::vector<std::string> read_history_file_commands(const Session& session) {
  const auto& info = session.info();
  const ShellType shell = info.shell.shell_type;
  auto logger = log::get(log_target);
  std::vector<std::string> candidates =
      info.histfile ? std::vector<std::string>{*info.histfile} : default_history_files(shell);

  for (const auto& candidate : candidates) {
    if (session.is_remote()) {
      std::optional<EnvironmentVariables> env;
      if (info.path) env = EnvironmentVariables{{"PATH", *info.path}};
      auto result = session.command_executor()->execute_command(cat_command(shell, candidate), info.shell,
                                                                 std::nullopt, env).wait();
      if (!result) continue;
      if (result->status == CommandExitStatus::Failure) {
        logger->error("Failed to parse history file from file");
        continue;
      }
      logger->info("Successfully parsed history file");
      return parse_history_file(shell, result->output);
    }
    auto path = local_path(info, candidate);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;  // any entry counts, a directory too
    logger->info("Loading history from file {} for shell {}", path.string(), short_name(shell));
    std::string error;
    auto contents = std::filesystem::is_directory(path, ec) ? std::nullopt : read_whole_file(path, error);
    if (!contents) {
      if (error.empty()) error = "AsyncFsError(\"is a directory: " + path.string() + "\")";
      logger->error("Failed to read history contents for file: {}", error);
      continue;
    }
    return parse_history_file(shell, *contents);
  }
  logger->info("No history file found for shell {}, starting with empty history", short_name(shell));
  return {};
}

}  // namespace kivo::terminal::model::session
