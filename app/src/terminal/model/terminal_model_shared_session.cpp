/*
 * Sorts session statuses into sharer and viewer roles, names the ordered events, and passes typed
 * bytes to the write channel. The terminal model's forwarding switch works by moving its senders
 * out of the options and back, so no separate flag is tested here when sending.
 */
#include "terminal/model/terminal_model_shared_session.h"

#include <utility>

#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {

bool is_sharer(SharedSessionStatus status) {
    return status == SharedSessionStatus::SharePendingPreBootstrap || status == SharedSessionStatus::SharePending ||
           status == SharedSessionStatus::ActiveSharer;
}

bool is_viewer(SharedSessionStatus status) {
    return status == SharedSessionStatus::ActiveReader || status == SharedSessionStatus::ActiveExecutor ||
           status == SharedSessionStatus::ViewPending || status == SharedSessionStatus::FinishedViewer;
}

bool is_active_viewer(SharedSessionStatus status) {
    // Narrower than is_viewer: a pending or finished viewer does not count.
    return status == SharedSessionStatus::ActiveReader || status == SharedSessionStatus::ActiveExecutor;
}

std::string_view name(const OrderedTerminalEvent& event) {
    // The numbers follow the order of alternatives in OrderedTerminalEvent, so reordering the
    // variant means reordering these cases.
    switch (event.index()) {
        case 0: return "PtyBytesRead";
        case 1: return "CommandExecutionStarted";
        case 2: return "CommandFinished";
        default: return "Resize";
    }
}

std::expected<void, std::string> SharedSessionWriteSender::send(std::string_view bytes) const {
    // A closed channel returns before the wake-ups, so the waiting tasks run only for a message
    // that was queued.
    if (!bytes_.send(std::string(bytes))) return std::unexpected(std::string("the shared session's write channel is closed"));
    if (wake_writer_) wake_writer_();
    if (wake_flush_) wake_flush_();
    return {};
}

// The model sends only through the senders in its options: setting them aside stops writes,
// resizes and output alike.
void TerminalModel::set_forwards_shared_session_events(bool on) {
    // Without this, a second switch-off would overwrite the kept senders with empty ones.
    if (on == forwards_shared_session_events()) return;
    if (on) {
        options_.ordered_events = std::move(set_aside_senders_->ordered_events);
        options_.write_sender = std::move(set_aside_senders_->write_sender);
        set_aside_senders_.reset();
        return;
    }
    // The exchange leaves both options as nullopt; a plain move would leave them engaged with
    // moved-from senders.
    set_aside_senders_ = SharedSessionSenders{std::exchange(options_.ordered_events, std::nullopt),
                                              std::exchange(options_.write_sender, std::nullopt)};
}

}  // namespace kivo::terminal::model
