// A local HTTP server for tests of downloads.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace kivoui::testing {

// One HTTP/1.1 server on 127.0.0.1 that answers every request with the same response.
class TinyServer {
 public:
  // Port 0 lets the kernel choose a free port, which getsockname reads back for url(). Listening
  // starts before the thread does, so a client can connect as soon as the constructor returns.
  explicit TinyServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 4);
    thread_ = std::thread([this] {
      while (true) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        // One read of up to 4096 bytes is enough, as the request is never parsed.
        char buffer[4096];
        (void)::recv(client, buffer, sizeof buffer, 0);
        (void)::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::close(client);
        // Counted after the reply is sent, so a client may have its answer slightly before the
        // number rises.
        ++requests;
      }
    });
  }
  ~TinyServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The shutdown above makes the blocked accept fail, which ends the loop and lets this join
    // return.
    thread_.join();
  }
  std::string url(const std::string& path = "/x") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::atomic<int> requests{0};

 private:
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kivoui::testing
