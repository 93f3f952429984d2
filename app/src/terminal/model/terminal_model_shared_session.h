// What the terminal model needs of a shared session: its status and the two senders that carry
// the session to its peers (the ordered events a sharer sends, the bytes an executor viewer types).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "sync/channel.h"
#include "terminal/model/ansi/dcs_hooks.h"

namespace kivo::terminal::model {

// One byte as stored: an active viewer keeps its role (0 Reader, 1 Executor) there.
enum class SharedSessionStatus : std::uint8_t {
    ActiveReader = 0,
    ActiveExecutor = 1,
    NotShared = 2,
    ViewPending = 3,
    FinishedViewer = 5,
    SharePendingPreBootstrap = 6,
    SharePending = 7,
    ActiveSharer = 8,
};
// The three states of the session's creator.
bool is_sharer(SharedSessionStatus status);
bool is_viewer(SharedSessionStatus status);
// A viewer who has joined someone else's session, as a reader or an executor.
bool is_active_viewer(SharedSessionStatus status);

// The events a sharer sends its viewers in the order the session produced them.
namespace ordered_event {
struct PtyBytesRead {
    std::shared_ptr<const std::string> bytes;
};
struct CommandExecutionStarted {
    std::string command;
};
struct CommandFinished {
    ansi::CommandFinishedValue value;
};
struct Resize {
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
};
}  // namespace ordered_event
using OrderedTerminalEvent =
    std::variant<ordered_event::PtyBytesRead, ordered_event::CommandExecutionStarted, ordered_event::CommandFinished,
                 ordered_event::Resize>;
// "PtyBytesRead", "CommandExecutionStarted", "CommandFinished" or "Resize".
std::string_view name(const OrderedTerminalEvent& event);
using OrderedEventSender = kivo::sync::Sender<OrderedTerminalEvent>;

// An executor viewer's typed bytes on their way to the sharer; each sent message wakes the two
// tasks that wait on the channel (the network writer and its flush timer).
class SharedSessionWriteSender {
public:
    SharedSessionWriteSender(kivo::sync::Sender<std::string> bytes, std::function<void()> wake_writer,
                             std::function<void()> wake_flush)
        : bytes_(std::move(bytes)), wake_writer_(std::move(wake_writer)), wake_flush_(std::move(wake_flush)) {}
    // Fails when the receiving side is gone.
    std::expected<void, std::string> send(std::string_view bytes) const;

private:
    kivo::sync::Sender<std::string> bytes_;
    std::function<void()> wake_writer_;
    std::function<void()> wake_flush_;
};

}  // namespace kivo::terminal::model
