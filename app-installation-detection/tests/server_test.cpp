// The real server on an ephemeral loopback port, asked by a real HTTP client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <curl/curl.h>

#include "server.h"

namespace app_installation_detection {
namespace {

// One response as the libcurl callbacks gather it: collect_body fills the body, collect_header the
// headers, and ask sets the status after the transfer. Without a response the status stays 0.
struct Answer {
  long status = 0;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  bool has(const std::string& name) const { return headers.contains(name); }
  // An absent header and one with an empty value both give an empty string; has tells them apart.
  std::string get(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// libcurl may deliver a body in several pieces without a terminating null, so each is appended by
// its length. Returning a count other than the one received would make libcurl abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called once per header line, line ending included. The status line "HTTP/1.1 200 OK" and the
// closing blank line have no colon and are skipped; "Allow: GET" is stored as "allow" with the
// value "GET".
size_t collect_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // If nothing but blanks and the line ending is left, the search gives npos, and npos + 1 wraps
    // to 0, so the whole value is erased.
    value.erase(value.find_last_not_of("\r\n ") + 1);
    static_cast<Answer*>(out)->headers.emplace(name, value);
  }
  return size * count;
}

// Sends one request on a connection of its own and blocks until it is answered or the timeout
// passes. A failed transfer is recorded as a test failure, but the Answer is still returned and
// the caller's checks go on.
Answer ask(std::uint16_t port, const char* method, const std::string& path, std::vector<std::string> headers = {},
           long timeout_seconds = 10) {
  Answer answer;
  CURL* curl = curl_easy_init();
  auto url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // HEAD through libcurl's own option, so it does not wait for a body that never comes.
  if (std::string_view(method) == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  }
  // Without headers the list stays null, which adds none. libcurl does not copy the list, so it
  // may be freed only after the transfer.
  curl_slist* list = nullptr;
  for (auto& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
}

// Gives each test a running server and leaves the test thread free to act as the client. Member
// order matters: thread_ is declared after server_, so it is destroyed, and thereby joined, before
// the server its lambda uses. The join can finish only because TearDown has stopped the server.
class InstallationDetectionServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    // Port 0 lets the kernel pick a free port, which port() reads back from the bound listener.
    options.port = 0;
    options.connection_timeout = connection_timeout;
    auto bound = Server::bind(options);
    ASSERT_TRUE(bound.has_value()) << bound.error().message;
    server_ = std::move(*bound);
    // The socket is already listening when bind returns, so a request sent before this thread gets
    // going waits in the kernel's queue.
    thread_ = std::jthread([this] { server_->run(2); });
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed to bind, and then server_ is null.
    if (server_) server_->stop();
  }
  std::uint16_t port() const { return server_->port(); }

  static constexpr std::chrono::seconds connection_timeout{1};
  std::unique_ptr<Server> server_;
  std::jthread thread_;
};

TEST_F(InstallationDetectionServer, AnswersOkAndAllowsOnlyListedOrigins) {
  auto from_web_app = ask(port(), "GET", "/install_detection", {"Origin: https://app.kivo.dev"});
  EXPECT_EQ(from_web_app.status, 200);
  EXPECT_EQ(from_web_app.body, "ok");
  EXPECT_EQ(from_web_app.get("access-control-allow-origin"), "https://app.kivo.dev");
  EXPECT_TRUE(from_web_app.has("vary"));

  // An unlisted origin still gets the normal answer. Only the allow header is missing, and that is
  // what makes a browser withhold the answer from the page.
  auto from_elsewhere = ask(port(), "GET", "/install_detection", {"Origin: https://evil.example"});
  EXPECT_EQ(from_elsewhere.status, 200);
  EXPECT_EQ(from_elsewhere.body, "ok");
  EXPECT_FALSE(from_elsewhere.has("access-control-allow-origin"));

  // This origin begins with a listed one, so a prefix comparison would wrongly accept it.
  auto lookalike = ask(port(), "GET", "/install_detection", {"Origin: https://app.kivo.dev.evil.example"});
  EXPECT_FALSE(lookalike.has("access-control-allow-origin"));

  auto development = ask(port(), "GET", "/install_detection", {"Origin: http://localhost:8080"});
  EXPECT_EQ(development.get("access-control-allow-origin"), "http://localhost:8080");
}

// Both headers are needed: without either one the server treats OPTIONS as an ordinary request and
// answers 405.
TEST_F(InstallationDetectionServer, PreflightAllowsGet) {
  auto preflight = ask(port(), "OPTIONS", "/install_detection",
                       {"Origin: https://staging.kivo.dev", "Access-Control-Request-Method: GET"});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.get("access-control-allow-methods"), "GET");
  EXPECT_EQ(preflight.get("access-control-allow-origin"), "https://staging.kivo.dev");
}

TEST_F(InstallationDetectionServer, OtherPathsAndMethodsAreRefused) {
  EXPECT_EQ(ask(port(), "GET", "/").status, 404);
  EXPECT_EQ(ask(port(), "GET", "/install_detection/more").status, 404);
  EXPECT_EQ(ask(port(), "POST", "/install_detection").status, 405);
  EXPECT_EQ(ask(port(), "DELETE", "/install_detection").status, 405);
  // The server cuts the target at the question mark before comparing it with the route.
  EXPECT_EQ(ask(port(), "GET", "/install_detection?probe=1").status, 200);
}

// HEAD is not one of the route's methods, and the Allow header says exactly what is.
TEST_F(InstallationDetectionServer, AllowHeaderNamesExactlyTheMethodsAnswered) {
  auto refused = ask(port(), "HEAD", "/install_detection");
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(refused.get("allow"), "GET");
  EXPECT_EQ(ask(port(), "POST", "/install_detection").get("allow"), "GET");
  EXPECT_EQ(ask(port(), "GET", "/install_detection").status, 200);
}

// Opens a raw connection for tests that must control which bytes are sent and when. The caller
// closes the descriptor; -1 means the connection failed.
int connect_to(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Without MSG_NOSIGNAL, sending to a connection the server has closed could end the test process
// with SIGPIPE. The result is ignored because closed_by_server is what detects the close.
void send_text(int fd, std::string_view text) { (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// Reads what the server sends until it closes the connection or the deadline passes, calling
// `tick` every 100 ms meanwhile. Whether it closed.
bool closed_by_server(int fd, std::chrono::steady_clock::time_point deadline, const std::function<void()>& tick) {
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero is an orderly close; a failed recv, such as after a reset, counts as closed too.
      // Received bytes, such as an answer, are discarded.
      if (got <= 0) return true;
      continue;
    }
    tick();
  }
  return false;
}

// Clients that hold a connection without finishing a request, or idle after one, lose it after
// the connection timeout, however they trickle their bytes.
TEST_F(InstallationDetectionServer, IdleAndHalfSentConnectionsAreClosed) {
  struct Client {
    const char* name;
    std::string first;                  // sent on connecting
    std::function<void(int)> trickle;  // sent every 100 ms after
  };
  // The slow header adds one byte every 100 ms, so a deadline renewed by each byte would never
  // fire. The unfinished body announces 100 bytes and sends 2. The last client completes a request
  // and then stays silent on the kept-alive connection.
  const std::vector<Client> clients = {
      {"silent", "", [](int) {}},
      {"half-sent header", "GET /install_detection HTTP/1.1\r\nHost: 127.0.0.1\r\n", [](int) {}},
      {"header a byte at a time", "GET /install_detection HTTP/1.1\r\nX-Slow: ", [](int fd) { send_text(fd, "a"); }},
      {"body never sent", "POST /install_detection HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\nab",
       [](int) {}},
      {"idle after an answer", "GET /install_detection HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", [](int) {}},
  };
  for (const auto& client : clients) {
    int fd = connect_to(port());
    ASSERT_GE(fd, 0) << client.name;
    send_text(fd, client.first);
    // Five times the one-second timeout leaves room for a slow machine, yet still ends the wait if
    // the server never closes.
    auto deadline = std::chrono::steady_clock::now() + connection_timeout * 5;
    EXPECT_TRUE(closed_by_server(fd, deadline, [&] { client.trickle(fd); })) << client.name;
    ::close(fd);
  }
}

// CPU time the process has used, from the kernel's accounting.
std::chrono::milliseconds cpu_time_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The second field is the program name in parentheses, which may itself contain spaces or
  // parentheses. Starting two characters past the last one makes field 3, the state, the first one
  // read.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  // Drops the eleven fields 3 to 13, so the next two are user and system time, in clock ticks.
  for (int i = 3; i < 14; ++i) fields >> field;  // state up to cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  // At 100 ticks per second, 7 ticks give 70 ms; multiplying first keeps the fraction of a second.
  return std::chrono::milliseconds((user + system) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// With its descriptors used up by idle connections, the server waits instead of spinning on the
// failing accept, and answers again once the idle connections have timed out.
TEST(InstallationDetectionServerLimits, RunningOutOfDescriptorsNeitherSpinsNorStopsTheServer) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtimes open files of their own (/proc/self/maps) for their checks, which
  // fail in a process with no descriptor left.
  GTEST_SKIP() << "not meaningful under the sanitizers";
#endif
  int port_pipe[2];
  ASSERT_EQ(::pipe(port_pipe), 0);
  // A process of its own confines the low descriptor limit to the server, while the test opens 100
  // sockets itself.
  pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit few{48, 48};
    ::setrlimit(RLIMIT_NOFILE, &few);
    ServerOptions options;
    options.port = 0;
    options.connection_timeout = std::chrono::seconds(1);
    auto server = Server::bind(options);
    if (!server) ::_exit(1);
    std::uint16_t port = (*server)->port();
    (void)::write(port_pipe[1], &port, sizeof port);
    (*server)->run(1);
    ::_exit(0);
  }
  ::close(port_pipe[1]);
  std::uint16_t port = 0;
  // Waits until the child has bound its port. The parent's write end is closed by now, so a child
  // that exits without writing makes this read return 0 instead of blocking.
  ASSERT_EQ(::read(port_pipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(port_pipe[0]);

  std::vector<int> idle;
  // 100 clients exceed the child's 48 descriptors. The surplus still connects, since the kernel
  // completes connections in the listen queue before they are accepted.
  for (int i = 0; i < 100; ++i) {
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    idle.push_back(fd);
  }
  const auto cpu_before = cpu_time_of(child);
  const auto wall_before = std::chrono::steady_clock::now();
  // This request queues behind the idle clients and is accepted only after timeouts have freed
  // descriptors, hence the longer limit of 30 seconds.
  auto answer = ask(port, "GET", "/install_detection", {}, 30);
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall_before);
  const auto cpu = cpu_time_of(child) - cpu_before;
  EXPECT_EQ(answer.body, "ok");
  // Over 3000 ms of waiting the server may use less than 750 ms of CPU; a spinning accept loop
  // would use nearly all of it.
  EXPECT_LT(cpu.count(), wall.count() / 4) << "cpu " << cpu.count() << " ms in " << wall.count() << " ms";

  for (int fd : idle) ::close(fd);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(InstallationDetectionServer, SecondServerOnTheSamePortFailsToBind) {
  ServerOptions options;
  options.port = port();
  auto second = Server::bind(options);
  ASSERT_FALSE(second.has_value());
  // Only the start is compared, because the port and the system's error text vary.
  EXPECT_NE(second.error().message.find("could not bind 127.0.0.1:"), std::string::npos) << second.error().message;
  EXPECT_EQ(ask(port(), "GET", "/install_detection").body, "ok");  // the first keeps answering
}

// The address is parsed before a socket is opened, so the default port may be in use without
// affecting this test.
TEST(InstallationDetectionServerOptions, BadAddressIsAnError) {
  ServerOptions options;
  options.address = "not-an-address";
  auto bound = Server::bind(options);
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error().message, "could not resolve to any address");
}

}  // namespace
}  // namespace app_installation_detection
