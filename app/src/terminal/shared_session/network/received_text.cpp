/*
 * Sorts a received item into text worth decoding and everything else; a null answer means the
 * caller has nothing to decode. A socket error returns before `alive`, since it proves nothing
 * about the peer.
 */
#include "terminal/shared_session/network/received_text.h"

#include "log.h"

namespace kivo::terminal::shared_session::network {

namespace ws = kivo::websocket;

const std::string* received_text(const ws::ReceivedItem& item, const ReceiveTexts& texts,
                                 const std::function<void()>& alive) {
  if (const auto* error = std::get_if<ws::Error>(&item)) {
    kivo::log::get(texts.log_target)->error("{}{}", texts.error, error->display());
    return nullptr;
  }
  alive();
  const auto* text = std::get_if<ws::message::Text>(&std::get<ws::WebSocketMessage>(item));
  if (!text) {
    log_unexpected(texts);
    return nullptr;
  }
  // Points into `item`, so it is good only while the caller keeps that item.
  return &text->text;
}

void log_unexpected(const ReceiveTexts& texts) { kivo::log::get(texts.log_target)->warn("{}", texts.unexpected); }

}  // namespace kivo::terminal::shared_session::network
