// Requests that command executors and the session registry send to a session's PTY controller.
#pragma once

#include <string>
#include <variant>

#include "sync/channel.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal::writeable_pty {

namespace request {
struct InBandCommand {
  std::string command;  // the wrapper call to write
  std::string id;
  ShellType shell_type;
  sync::Sender<std::string> rejected_command_tx;
};
struct Bytes {
  std::string bytes;
};
// A tmux control-mode line, already rendered.
struct TmuxCommand {
  std::string line;
};
struct CancelInBandCommand {
  std::string id;
};
}  // namespace request

using PtyControllerRequest =
    std::variant<request::InBandCommand, request::Bytes, request::TmuxCommand, request::CancelInBandCommand>;

}  // namespace kivo::terminal::writeable_pty
