// What the reader of a shared-session websocket does with each received item before decoding it:
// errors and frames that are not text are logged and dropped, and every frame that arrives at all
// tells the heartbeat that the peer is alive.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "terminal/shared_session/network/websocket.h"

namespace kivo::terminal::shared_session::network {

// The log texts of one side (sharer or viewer).
struct ReceiveTexts {
  std::string_view log_target = {};
  std::string_view error = {};       // error prefix, the socket reported an error
  std::string_view unexpected = {};  // warn, a frame that is not a message of this side
};

// The text of a received text frame, or null. `alive` runs for every frame, text or not.
const std::string* received_text(const kivo::websocket::ReceivedItem& item, const ReceiveTexts& texts,
                                 const std::function<void()>& alive);

// Logs a text frame that did not decode as a message of this side.
void log_unexpected(const ReceiveTexts& texts);

}  // namespace kivo::terminal::shared_session::network
