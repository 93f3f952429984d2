/*
 * Holds the shared parts of the executors: taking a result out of a request, answering one at
 * once, and numbering commands.
 */
#include "terminal/model/session/command_executor/command_executor.h"

#include <atomic>

#include "channel/state.h"

namespace kivo::terminal::model::session {

CommandResult CommandRequest::wait() {
  auto result = result_.recv();
  // Set for a closed channel too: the request is over either way, and the destructor must not call
  // the abandon handler.
  done_ = true;
  if (!result) return std::unexpected(CommandError{"channel closed"});
  return std::move(*result);
}

std::optional<CommandResult> CommandRequest::try_get() {
  auto result = result_.try_recv();
  if (!result) {
    // Still running, so done_ stays false and dropping the request now abandons the command.
    if (result.error() == sync::RecvError::Empty) return std::nullopt;
    done_ = true;
    return CommandResult(std::unexpected(CommandError{"channel closed"}));
  }
  done_ = true;
  return std::move(*result);
}

bool command_text_may_be_logged() {
  using kivo_core::channel::Channel;
  const Channel channel = kivo_core::channel::ChannelState::channel();
  return channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
}

CommandRequest ready_request(CommandResult result) {
  auto [tx, rx] = sync::unbounded<CommandResult>();
  (void)tx.send(std::move(result));
  return CommandRequest(std::move(rx), nullptr);
}

std::string next_command_id() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the old value, so the first id is "1". Relaxed order is enough because only
  // uniqueness matters.
  return std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1);
}

}  // namespace kivo::terminal::model::session
