// The bundle of senders through which a terminal session reports to the interface.
//
// Cheap to copy; the terminal model, the block list and every grid hold one. Three channels:
// wake-ups (a redraw is due), terminal events, and the raw PTY output for shared-session
// listeners. Every send is non-blocking and callable from any thread; a send to a receiver that
// has gone (the session is being torn down) is logged at warn level and dropped.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sync/broadcast.h"
#include "sync/channel.h"
#include "terminal/model/terminal_model_events.h"

namespace kivo::terminal {

struct Wakeup {};
using PtyBytes = std::shared_ptr<const std::string>;

class EventListener {
public:
    EventListener(kivo::sync::Sender<Wakeup> wakeups, kivo::sync::Sender<model::TerminalEvent> events,
                  std::shared_ptr<kivo::sync::Broadcast<PtyBytes>> pty_bytes)
        : wakeups_(std::move(wakeups)), events_(std::move(events)), pty_bytes_(std::move(pty_bytes)) {}

    void send_event(model::TerminalEvent event) const;
    void send_handler_event(model::HandlerEvent event) const;
    // Copies the bytes only when someone listens.
    void send_pty_bytes_read(std::string_view bytes) const;
    // False when the interface side has gone; the caller logs "Failed to send Wakeup event: ".
    bool send_wakeup() const;
    // send_wakeup with the failure logged.
    void wake() const;

private:
    kivo::sync::Sender<Wakeup> wakeups_;
    kivo::sync::Sender<model::TerminalEvent> events_;
    std::shared_ptr<kivo::sync::Broadcast<PtyBytes>> pty_bytes_;
};

// The receiving ends, held by the interface side (and tests).
struct EventListenerReceivers {
    kivo::sync::Receiver<Wakeup> wakeups;
    kivo::sync::Receiver<model::TerminalEvent> events;
    std::shared_ptr<kivo::sync::Broadcast<PtyBytes>> pty_bytes;
};

// A listener and the receivers of its three channels.
std::pair<EventListener, EventListenerReceivers> make_event_listener();

}  // namespace kivo::terminal
