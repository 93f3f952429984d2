// The real server on an ephemeral loopback port, asked by a real HTTP client.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include <curl/curl.h>

#include "server.h"

namespace app_installation_detection {
namespace {

struct Answer {
  long status = 0;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  bool has(const std::string& name) const { return headers.contains(name); }
  std::string get(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

size_t collect_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n ") + 1);
    static_cast<Answer*>(out)->headers.emplace(name, value);
  }
  return size * count;
}

Answer ask(std::uint16_t port, const char* method, const std::string& path, std::vector<std::string> headers = {}) {
  Answer answer;
  CURL* curl = curl_easy_init();
  auto url = "http://127.0.0.1:" + std::to_string(port) + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_slist* list = nullptr;
  for (auto& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return answer;
}

class InstallationDetectionServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.port = 0;
    auto bound = Server::bind(options);
    ASSERT_TRUE(bound.has_value()) << bound.error().message;
    server_ = std::move(*bound);
    thread_ = std::jthread([this] { server_->run(2); });
  }
  void TearDown() override {
    if (server_) server_->stop();
  }
  std::uint16_t port() const { return server_->port(); }

  std::unique_ptr<Server> server_;
  std::jthread thread_;
};

TEST_F(InstallationDetectionServer, AnswersOkAndAllowsOnlyListedOrigins) {
  auto from_web_app = ask(port(), "GET", "/install_detection", {"Origin: https://app.kivo.dev"});
  EXPECT_EQ(from_web_app.status, 200);
  EXPECT_EQ(from_web_app.body, "ok");
  EXPECT_EQ(from_web_app.get("access-control-allow-origin"), "https://app.kivo.dev");
  EXPECT_TRUE(from_web_app.has("vary"));

  auto from_elsewhere = ask(port(), "GET", "/install_detection", {"Origin: https://evil.example"});
  EXPECT_EQ(from_elsewhere.status, 200);
  EXPECT_EQ(from_elsewhere.body, "ok");
  EXPECT_FALSE(from_elsewhere.has("access-control-allow-origin"));

  auto lookalike = ask(port(), "GET", "/install_detection", {"Origin: https://app.kivo.dev.evil.example"});
  EXPECT_FALSE(lookalike.has("access-control-allow-origin"));

  auto development = ask(port(), "GET", "/install_detection", {"Origin: http://localhost:8080"});
  EXPECT_EQ(development.get("access-control-allow-origin"), "http://localhost:8080");
}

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
  EXPECT_EQ(ask(port(), "GET", "/install_detection?probe=1").status, 200);
}

TEST_F(InstallationDetectionServer, SecondServerOnTheSamePortFailsToBind) {
  ServerOptions options;
  options.port = port();
  auto second = Server::bind(options);
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().message.find("could not bind 127.0.0.1:"), std::string::npos) << second.error().message;
  EXPECT_EQ(ask(port(), "GET", "/install_detection").body, "ok");  // the first keeps answering
}

TEST(InstallationDetectionServerOptions, BadAddressIsAnError) {
  ServerOptions options;
  options.address = "not-an-address";
  auto bound = Server::bind(options);
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error().message, "could not resolve to any address");
}

}  // namespace
}  // namespace app_installation_detection
