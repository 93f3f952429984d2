// The one writer of a shared-session websocket: takes the wire texts of the connection's channel
// in order and writes each as one text message; when the channel ends, or a write fails, it closes
// the socket and ends. Messages still queued after a failure are never written.
#pragma once

#include <string>
#include <string_view>

#include "sync/channel.h"
#include "terminal/shared_session/network/websocket.h"

namespace kivo::terminal::shared_session::network {

// The log texts of one side (sharer or viewer).
struct SendLoopTexts {
  std::string_view log_target = {};
  std::string_view closing = {};       // info, the channel ended
  std::string_view close_failed = {};  // error prefix
  std::string_view send_failed = {};   // warn prefix
  std::string_view send_failed_suffix = {};
};

// Runs on a thread of its own; it owns the sender until it ends.
void spawn_send_loop(sync::Receiver<std::string> ws_proxy, kivo::websocket::WebSocketSender sender,
                     const SendLoopTexts& texts);

// Messages waiting for the socket: past this, queuing fails (and is logged by the caller).
inline constexpr std::size_t ws_proxy_capacity = 8192;

}  // namespace kivo::terminal::shared_session::network
