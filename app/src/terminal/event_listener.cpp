/*
 * Passes a session's reports into two unbounded channels and one broadcast, all created together
 * by the factory at the end. Failed sends are logged, not returned, except that the bare wake-up
 * send leaves logging to its caller.
 */
#include "terminal/event_listener.h"

#include "log.h"

namespace kivo::terminal {
namespace {

spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::event_listener");
    return *instance;
}

}  // namespace

void EventListener::send_event(model::TerminalEvent event) const {
    if (auto sent = events_.send(std::move(event)); !sent) {
        logger().warn("Failed to send Terminal event Disconnected: {}", model::display_text(sent.error().value));
    }
}

void EventListener::send_handler_event(model::HandlerEvent event) const {
    if (auto sent = events_.send(model::terminal_event::Handler{std::move(event)}); !sent) {
        // `event` was moved into the send, so the log text has to come from the value the error
        // hands back.
        const auto& handler = std::get<model::terminal_event::Handler>(sent.error().value);
        logger().warn("Failed to send Terminal Handler event {}", model::debug_text(handler.event));
    }
}

void EventListener::send_pty_bytes_read(std::string_view bytes) const {
    // A listener built with a null broadcast skips PTY output silently.
    if (!pty_bytes_) return;
    // A closed channel means the session is being torn down: the chunk is dropped.
    if (pty_bytes_->is_closed()) {
        logger().warn("Failed to send pty read event: channel closed");
        return;
    }
    // Checked before the copy below, so output nobody listens to costs no allocation.
    if (pty_bytes_->receiver_count() == 0) return;
    pty_bytes_->send(std::make_shared<const std::string>(bytes));
}

bool EventListener::send_wakeup() const {
    return wakeups_.send(Wakeup{}).has_value();
}

void EventListener::wake() const {
    if (!send_wakeup()) logger().warn("Failed to send Wakeup event: Disconnected");
}

std::pair<EventListener, EventListenerReceivers> make_event_listener() {
    auto [wake_tx, wake_rx] = kivo::sync::unbounded<Wakeup>();
    auto [event_tx, event_rx] = kivo::sync::unbounded<model::TerminalEvent>();
    auto broadcast = std::make_shared<kivo::sync::Broadcast<PtyBytes>>();
    // Both sides share one broadcast object, whereas the channel ends are moved, one to each side.
    return {EventListener(std::move(wake_tx), std::move(event_tx), broadcast),
            EventListenerReceivers{std::move(wake_rx), std::move(event_rx), broadcast}};
}

}  // namespace kivo::terminal
