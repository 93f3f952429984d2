// Reads the commands a session's shell stored in its own history file, oldest first.
//
// Runs on a background thread; never fails towards its caller: every problem is logged and
// leads to the next candidate file or to an empty list. Local sessions read the file directly
// (PowerShell's too); remote ones run "cat" through the session's command executor, with the
// path quoted for the shell.
#pragma once

#include <string>
#include <vector>

#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model::session {

std::vector<std::string> read_history_file_commands(const Session& session);

// The remote read command of one candidate: "~/" stays unquoted so the shell expands it.
std::string cat_command(ShellType shell, const std::string& candidate);

}  // namespace kivo::terminal::model::session
