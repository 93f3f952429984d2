/*
 * Drains one channel into one socket on a detached thread; each write is reported back before the
 * next text is taken, so order holds without a lock.
 */
#include "terminal/shared_session/network/send_loop.h"

#include <thread>

#include "log.h"

namespace kivo::terminal::shared_session::network {

void spawn_send_loop(sync::Receiver<std::string> ws_proxy, kivo::websocket::WebSocketSender sender,
                     const SendLoopTexts& texts) {
  // The copy of `texts` still holds views, so the characters behind them must outlive this thread;
  // string literals do.
  std::thread([ws_proxy = std::move(ws_proxy), sender = std::move(sender), texts]() mutable {
    auto logger = kivo::log::get(texts.log_target);
    while (true) {
      auto next = ws_proxy.recv();
      if (!next) break;
      auto sent = sender.send(kivo::websocket::WebSocketMessage(kivo::websocket::message::Text{std::move(*next)}));
      if (!sent) {
        logger->warn("{}{}{}", texts.send_failed, sent.error().display(), texts.send_failed_suffix);
        break;
      }
    }
    // Nothing more is taken from this connection's channel.
    ws_proxy.close();
    logger->info("{}", texts.closing);
    if (auto closed = sender.close(); !closed) logger->error("{}{}", texts.close_failed, closed.error().display());
  }).detach();
}

}  // namespace kivo::terminal::shared_session::network
