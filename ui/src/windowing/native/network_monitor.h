// Internet reachability from the kernel's routing tables: a netlink route socket reports link,
// address and route changes, and each batch of them is judged anew. A default route (IPv4 or
// IPv6) through an interface other than loopback is internet; no global address at all is none;
// anything between (a local network only) posts nothing. Results go to the UI thread as
// InternetConnected and InternetDisconnected, repeats included.
#pragma once

#include <atomic>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "windowing/native/event_loop_proxy.h"

namespace kivoui::windowing::native {

enum class Reachability : std::uint8_t { internet, none, local_only };

// The default route of /proc/net/route or /proc/net/ipv6_route text, loopback left out.
bool has_default_route(std::string_view ipv4_routes, std::string_view ipv6_routes);
Reachability classify(bool default_route, bool global_address);
// The user event a judgement posts, if any.
std::optional<CustomEvent> reachability_event(Reachability reachability);

class NetworkMonitor {
 public:
  // Opens the route socket and starts listening; an error when the kernel refuses the socket.
  static std::expected<std::unique_ptr<NetworkMonitor>, std::string> start(EventLoopProxy proxy);
  ~NetworkMonitor();
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;

  // Ends the subscription and waits for the listener.
  void stop();

 private:
  NetworkMonitor(EventLoopProxy proxy, int socket, int wake);
  void listen();

  EventLoopProxy proxy_;
  int socket_ = -1;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace kivoui::windowing::native
