#include "terminal/model/terminal_model_shared_session.h"

namespace kivo::terminal::model {

bool is_sharer(SharedSessionStatus status) {
    return status == SharedSessionStatus::SharePendingPreBootstrap || status == SharedSessionStatus::SharePending ||
           status == SharedSessionStatus::ActiveSharer;
}

bool is_viewer(SharedSessionStatus status) {
    return status == SharedSessionStatus::ActiveReader || status == SharedSessionStatus::ActiveExecutor ||
           status == SharedSessionStatus::ViewPending || status == SharedSessionStatus::FinishedViewer;
}

std::string_view name(const OrderedTerminalEvent& event) {
    switch (event.index()) {
        case 0: return "PtyBytesRead";
        case 1: return "CommandExecutionStarted";
        default: return "Resize";
    }
}

std::expected<void, std::string> SharedSessionWriteSender::send(std::string_view bytes) const {
    if (!bytes_.send(std::string(bytes))) return std::unexpected(std::string("the shared session's write channel is closed"));
    if (wake_writer_) wake_writer_();
    if (wake_flush_) wake_flush_();
    return {};
}

}  // namespace kivo::terminal::model
