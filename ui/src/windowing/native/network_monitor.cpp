/*
 * A listener thread turns kernel notices of network changes into connectivity events for the UI.
 * `start` binds the netlink socket and launches `listen`, which sleeps in poll on that socket and
 * on an eventfd. The messages serve only as a hint that something changed: their contents are
 * dropped, and the verdict comes from rereading the route tables and interface addresses through
 * the stateless functions above the class code. `stop` sets the flag, signals the eventfd, joins
 * the thread and only then closes both descriptors.
 */
#include "windowing/native/network_monitor.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::network"); }

// A file that cannot be opened reads as empty text, which `has_default_route` takes as a table
// without routes.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed query counts as no address. For IPv4, an address on an interface other than `lo` is
// enough, private ranges included.
bool global_address_present() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
    // Interfaces without an address are listed with a null `ifa_addr`, so this test must come
    // before the family is read.
    if (!a->ifa_addr || std::string_view(a->ifa_name) == "lo") continue;
    if (a->ifa_addr->sa_family == AF_INET) found = true;
    if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* six = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      // An interface can give itself a link-local address with no network behind it, so such an
      // address proves nothing.
      found = !IN6_IS_ADDR_LINKLOCAL(&six->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&six->sin6_addr);
    }
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

// Stops at the first line a parser accepts; a last line without a newline is still examined.
bool has_default_route(std::string_view ipv4_routes, std::string_view ipv6_routes) {
  auto lines = [](std::string_view text, auto&& f) {
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      if (f(text.substr(0, end))) return true;
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    return false;
  };
  // Iface Destination Gateway Flags ...: a destination of 0 with the up flag (1).
  const bool ipv4 = lines(ipv4_routes, [](std::string_view line) {
    std::istringstream fields{std::string(line)};
    std::string iface, destination, gateway, flags;
    // The table's heading line fails the destination comparison here, so `stoul`, which throws on
    // text that is not a number, never sees its words.
    if (!(fields >> iface >> destination >> gateway >> flags) || iface == "lo" || destination != "00000000") return false;
    return (std::stoul(flags, nullptr, 16) & 1) != 0;
  });
  // Destination, prefix length, ..., flags, device: prefix length 0, not the loopback device.
  const bool ipv6 = lines(ipv6_routes, [](std::string_view line) {
    std::istringstream fields{std::string(line)};
    std::string destination, length, source, source_length, next_hop, metric, refs, use, flags, device;
    if (!(fields >> destination >> length >> source >> source_length >> next_hop >> metric >> refs >> use >> flags >>
          device))
      return false;
    // The prefix length is hexadecimal: "40" is a /64 route and is rejected, while "00" matches
    // every destination. Flags "00000003" have the up bit set, "00000002" do not.
    return length == "00" && device != "lo" && (std::stoul(flags, nullptr, 16) & 1) != 0;
  });
  return ipv4 || ipv6;
}

// The route is tested first, so it decides even when no global address was found.
Reachability classify(bool default_route, bool global_address) {
  if (default_route) return Reachability::internet;
  if (!global_address) return Reachability::none;
  return Reachability::local_only;
}

std::optional<CustomEvent> reachability_event(Reachability reachability) {
  switch (reachability) {
    case Reachability::internet: return CustomEvent{CustomEvent::InternetConnected{}};
    case Reachability::none: return CustomEvent{CustomEvent::InternetDisconnected{}};
    case Reachability::local_only: return std::nullopt;
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<NetworkMonitor>, std::string> NetworkMonitor::start(EventLoopProxy proxy) {
  // Non-blocking matters to `listen`: its drain loop ends when `recv` finds the socket empty,
  // where a blocking socket would hold the thread there.
  int sock = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (sock < 0) return std::unexpected(std::string("no route socket: ") + std::strerror(errno));
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The message is copied before `close`, which may overwrite `errno`.
    std::string error = std::strerror(errno);
    close(sock);
    return std::unexpected("the route socket refused its groups: " + error);
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::unique_ptr<NetworkMonitor> monitor(new NetworkMonitor(std::move(proxy), sock, wake));
  // Started last, when the fields it reads are set. The raw pointer stays valid because the
  // destructor joins the thread first.
  monitor->listener_ = std::thread([m = monitor.get()] { m->listen(); });
  return monitor;
}

NetworkMonitor::NetworkMonitor(EventLoopProxy proxy, int socket, int wake)
    : proxy_(std::move(proxy)), socket_(socket), wake_(wake) {}

NetworkMonitor::~NetworkMonitor() { stop(); }

// Does nothing on a second call, since the thread is no longer joinable; the destructor relies on
// this after an explicit stop.
void NetworkMonitor::stop() {
  if (!listener_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  listener_.join();
  close(socket_);
  close(wake_);
}

void NetworkMonitor::listen() {
  char buffer[16384];
  while (!stopping_) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logger()->warn("The network monitor stopped: {}", std::strerror(errno));
      return;
    }
    // The eventfd is never read, so it would wake poll again at once; leaving here is what ends
    // the wait.
    if (stopping_) return;
    // A burst of changes is judged once, after it has been read whole.
    bool changed = false;
    while (recv(socket_, buffer, sizeof buffer, 0) > 0) changed = true;
    if (!changed) continue;
    const Reachability now = classify(has_default_route(read_file("/proc/net/route"), read_file("/proc/net/ipv6_route")),
                                      global_address_present());
    if (auto event = reachability_event(now)) (void)proxy_.post(std::move(*event));
  }
}

}  // namespace kivoui::windowing::native
