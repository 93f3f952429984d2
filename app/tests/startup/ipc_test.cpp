/*
 * Checks the local socket protocol, first as bytes and then between a running server and its
 * clients. The protocol tests encode and decode requests, responses and URL lists, including
 * damaged ones. The IpcTest cases start a server with one "echo" service on a socket in a folder
 * of their own and reach it through Client or, where the bytes or the peer matter, through a plain
 * descriptor. The server runs for as long as its unique_ptr is held, so resetting that pointer is
 * how a test takes it away.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "app_services/ipc/client.h"
#include "app_services/ipc/server.h"
#include "app_services/single_instance.h"

namespace kivo::app_services::ipc {
namespace {

namespace fs = std::filesystem;

struct IpcTest : testing::Test {
  // With the process id and the test name in it, no two tests share a socket file, even when they
  // run in parallel.
  fs::path dir = fs::temp_directory_path() / ("kivo-ipc-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from dir, so dir has to be declared first, and a test that changes dir has to set this
  // again.
  fs::path socket = dir / "test.sock";
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<Server> echo_server() {
    ServerBuilder builder("unused");
    builder.with_service("echo", [](std::span<const std::uint8_t> bytes) -> std::expected<Bytes, std::string> {
      return Bytes(bytes.begin(), bytes.end());
    });
    auto server = builder.start_at(socket);
    EXPECT_TRUE(server.has_value());
    // A failed start is recorded but does not stop the test; the caller then gets a null pointer.
    return server ? std::move(*server) : nullptr;
  }

  // -1 when the connection is refused.
  int raw_connect() const {
    // The caller owns the returned descriptor and has to close it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
};

TEST(IpcProtocol, FramesAreBigEndianAndPayloadsLittleEndian) {
  Request request{Uuid::random_v4(), "s", {7}};
  Bytes payload = encode(request);
  // Three 8-byte lengths and the 16 bytes of the UUID make 40, then one byte for "s" and one for
  // the data. The first length is the UUID's own, 16, with the lowest byte in front.
  ASSERT_EQ(payload.size(), 40u + 1 + 1);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 8), (std::vector<std::uint8_t>{16, 0, 0, 0, 0, 0, 0, 0}));
  auto decoded = decode_request(payload);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->id, request.id);
  EXPECT_EQ(decoded->service_id, "s");

  auto short_uuid = payload;
  // Lowers the UUID's length from 16 to 15, so the decoder takes one byte too few for it.
  short_uuid[0] = 15;
  EXPECT_TRUE(decode_request(short_uuid).error().starts_with("UUID parsing failed: "));
  // Twenty bytes end inside the UUID, which reaches to byte 24.
  EXPECT_FALSE(decode_request(std::span(payload).first(20)));
  EXPECT_FALSE(decode_request({}));
  Bytes trailing = payload;
  trailing.push_back(1);
  // Bytes after a complete request are ignored, not treated as an error.
  EXPECT_TRUE(decode_request(trailing));

  Response error = ResponseError{request.id, "no"};
  auto back = decode_response(encode(error));
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<ResponseError>(*back).error_message, "no");
}

TEST(IpcProtocol, UrlListPayloadRoundTripsAndRejectsLies) {
  std::vector<Url> urls = {*Url::parse("kivo://action/new_tab?path=%2Ftmp#frag"), *Url::parse("file:///tmp/x")};
  auto payload = encode_url_list(urls);
  auto back = decode_url_list(payload);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  // The query keeps its percent-encoding; decoding it is left to whoever uses the URL.
  EXPECT_EQ((*back)[0].query, "path=%2Ftmp");
  EXPECT_EQ((*back)[0].fragment, "frag");
  // An empty list is just its 8-byte count.
  EXPECT_EQ(encode_url_list({}).size(), 8u);
  auto lying = payload;
  // The lowest byte of the count goes from 2 to 255, while only two URLs follow.
  lying[0] = 0xff;  // a count far beyond the data
  EXPECT_FALSE(decode_url_list(lying));
}

TEST_F(IpcTest, CallsAreMatchedByIdAndUnknownServicesAnswerAnError) {
  auto server = echo_server();
  auto client = Client::connect_at(socket);
  ASSERT_TRUE(client);
  // All three calls are made before the first answer is awaited, with the failing one in the
  // middle, so an error must neither take another call's place nor end the connection.
  auto first = client->call("echo", {1, 2});
  auto missing = client->call("nope", {});
  auto second = client->call("echo", {3});
  EXPECT_EQ(first.get().value(), (Bytes{1, 2}));
  auto error = missing.get();
  ASSERT_FALSE(error);
  // Remote marks an error that the server answered with, as opposed to a connection that failed.
  EXPECT_EQ(error.error().kind, ClientError::Kind::Remote);
  EXPECT_EQ(error.error().detail, "No such service (ID: nope)");
  EXPECT_EQ(second.get().value(), (Bytes{3}));
}

TEST_F(IpcTest, BadFramesAreSkippedAndOversizedOnesCloseTheConnection) {
  auto server = echo_server();
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(write_frame(fd, Bytes{}));  // N = 0 is no request: skipped, connection kept
  Request request{Uuid::random_v4(), "echo", {9}};
  ASSERT_TRUE(write_frame(fd, encode(request)));
  auto reply = read_frame(fd);
  ASSERT_TRUE(reply);
  EXPECT_EQ(std::get<ResponseSuccess>(decode_response(*reply).value()).bytes, (Bytes{9}));

  // A length past the cap is refused before anything is allocated.
  std::uint8_t huge[8] = {0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // Read as a big-endian frame length this is 2^63 - 1, and no payload follows. The failing read
  // below shows that the server closed the connection instead of waiting for the rest.
  ASSERT_EQ(::send(fd, huge, sizeof huge, 0), 8);
  EXPECT_FALSE(read_frame(fd));
  ::close(fd);
}

TEST_F(IpcTest, ServerGoneFailsWaitingAndLaterCalls) {
  auto server = echo_server();
  auto client = Client::connect_at(socket);
  ASSERT_TRUE(client);
  // Proves that the connection worked, so the failure below comes from the server's end.
  EXPECT_TRUE(client->call("echo", {1}).get());
  server.reset();
  auto after = client->call("echo", {1}).get();
  ASSERT_FALSE(after);
  EXPECT_NE(after.error().kind, ClientError::Kind::Remote);
  EXPECT_EQ(Client::connect_at(socket).error().kind, ClientError::Kind::Connect);
}

TEST_F(IpcTest, AStaleSocketIsReplacedAndALiveOneIsNot) {
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    // Binding alone creates the socket file; without listen() a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the file stays, nobody listens: what a killed process leaves
  }
  auto server = echo_server();
  ASSERT_TRUE(server);
  struct stat info{};
  ASSERT_EQ(::stat(socket.c_str(), &info), 0);
  // The mask drops the file type bits. Only the owner may read and write the socket.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ServerBuilder second("unused");
  // The first server still listens on this path, so its socket must not be taken for a stale one.
  auto refused = second.start_at(socket);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, std::errc::address_in_use);
}

TEST_F(IpcTest, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  // A folder every user can reach (the temporary folder may be private), with loosened modes, so
  // only the peer check stands between the other user and the service.
  fs::remove_all(dir);
  dir = fs::path("/dev/shm") / dir.filename();
  // The member still names the old folder, so it is derived again. TearDown removes the new one,
  // since it reads dir at that time.
  socket = dir / "test.sock";
  fs::create_directories(dir);
  // Started before the modes are loosened: starting gives the socket mode 0600, which would undo a
  // chmod made earlier.
  auto server = echo_server();
  ::chmod(dir.c_str(), 0777);
  ::chmod(socket.c_str(), 0666);
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after giving up root the process may no longer change it. Exit
    // codes: 0 refused, 1 got a reply, 2 could not switch user, 3 could not connect.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    int fd = raw_connect();
    if (fd < 0) _exit(3);  // the file modes stopped it: the peer check was not reached
    Request request{Uuid::random_v4(), "echo", {1}};
    // The server may already have closed the connection, so a failed write counts as a refusal
    // too.
    if (!write_frame(fd, encode(request))) _exit(0);
    _exit(read_frame(fd) ? 1 : 0);  // no reply may come
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // This user is still served.
  auto client = Client::connect_at(socket);
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->call("echo", {1}).get());
}

}  // namespace
}  // namespace kivo::app_services::ipc
