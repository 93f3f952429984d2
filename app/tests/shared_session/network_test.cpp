// The shared-session network over real sockets on 127.0.0.1: the websocket client, the heartbeat,
// the sharer creating, streaming and resuming its session, and the viewer joining, replaying and
// rejoining, against a small local session-sharing server.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/safe_mode_settings.h"
#include "shared_session/local_server.h"
#include "shared_session/viewer_model.h"
#include "terminal/event_listener.h"
#include "terminal/shared_session/network/heartbeat.h"
#include "terminal/shared_session/network/websocket.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/sharer/network.h"
#include "terminal/shared_session/viewer/viewer_network.h"
#include "terminal_model/one_grid_hooks.h"
#include "../../../ui/tests/test_app.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using testing::LocalSessionServer;
namespace ws = kivo::websocket;
using json = nlohmann::json;

// A port on 127.0.0.1 that nobody listens on.
std::uint16_t closed_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

std::string error_of(const std::string& url, ws::ConnectOptions options = {}) {
  auto socket = ws::connect(url, options);
  return socket ? std::string("connected") : socket.error().display();
}

template <class T>
std::optional<T> next_item(sync::Receiver<ws::ReceivedItem>& stream) {
  auto item = stream.recv_for(3s);
  if (!item) return std::nullopt;
  auto* message = std::get_if<ws::WebSocketMessage>(&*item);
  if (!message || !std::holds_alternative<T>(*message)) return std::nullopt;
  return std::get<T>(*message);
}

TEST(WebSocketClient, RefusesWhatItCannotOpenWithItsReason) {
  ws::ConnectOptions newline;
  newline.protocol = "a\nb";
  struct Case {
    std::string url;
    ws::ConnectOptions options;
    std::string error;
  };
  const std::string refused = "ws://127.0.0.1:" + std::to_string(closed_port()) + "/";
  for (const auto& c : {Case{"http://127.0.0.1/x", {}, "cannot parse port"},
                        Case{"http://127.0.0.1:1/x", {}, "unsupported scheme: http"},
                        Case{"ws://", {}, "invalid websocket URL"}, Case{"ws://user@:80/", {}, "invalid websocket URL"},
                        Case{"ws://127.0.0.1:99999/", {}, "invalid websocket URL"},
                        Case{"ws://127.0.0.1:1/", newline, "invalid header value"},
                        // Unencrypted traffic stays on the machine; nothing is sent to find out.
                        Case{"ws://10.255.255.1/", {}, "refusing an unencrypted websocket"},
                        Case{refused, {}, "cannot connect"}}) {
    EXPECT_TRUE(error_of(c.url, c.options).starts_with(c.error)) << c.url << ": " << error_of(c.url, c.options);
  }
}

TEST(WebSocketClient, CarriesMessagesBothWaysAndEndsWithTheServersClose) {
  LocalSessionServer server(
      [](std::size_t, const std::string&, const std::string& text) { return std::vector<std::string>{"echo:" + text}; });
  auto socket = ws::connect(server.url() + "/sessions/join/x?version=v1");
  ASSERT_TRUE(socket) << socket.error().display();
  auto [sender, receiver] = std::move(*socket).split();
  auto stream = receiver.stream();
  ASSERT_TRUE(sender.send(ws::message::Text{"hello"}));
  auto echo = next_item<ws::message::Text>(stream);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->text, "echo:hello");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/sessions/join/x?version=v1"});
  EXPECT_EQ(server.protocols(), std::vector<std::string>{""}) << "no subprotocol asked for";

  server.broadcast_frame(LocalSessionServer::Frame::Binary, std::string("\x01\x02", 2));
  auto binary = next_item<ws::message::Binary>(stream);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->bytes, std::string("\x01\x02", 2));
  server.broadcast_frame(LocalSessionServer::Frame::Ping, "p");
  auto ping = next_item<ws::message::Ping>(stream);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->data, "p");
  server.broadcast_frame(LocalSessionServer::Frame::Close, "bye");
  auto close = next_item<ws::message::Close>(stream);
  ASSERT_TRUE(close);
  ASSERT_TRUE(close->frame);
  EXPECT_EQ(close->frame->code, 1001);
  EXPECT_EQ(close->frame->reason, "bye");
  auto end = stream.recv_for(3s);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), sync::RecvError::Disconnected) << "the stream ends after the close";
}

TEST(WebSocketClient, AsksForTheSubprotocolItIsGivenAndNoOther) {
  LocalSessionServer server([](std::size_t, const std::string&, const std::string&) { return std::vector<std::string>{}; });
  for (const std::string protocol : {"graphql-transport-ws", "a\tb"}) {
    ws::ConnectOptions options;
    options.protocol = protocol;
    auto socket = ws::connect(server.url() + "/", options);
    ASSERT_TRUE(socket) << socket.error().display();
  }
  EXPECT_EQ(server.protocols(), (std::vector<std::string>{"graphql-transport-ws", "a\tb"}));
}

TEST(WebSocketClient, GivesUpOnASilentServerAndWhenAbandoned) {
  // Listening, so the TCP connection opens, but never answering the handshake.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string url = "ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
  ws::ConnectOptions short_wait;
  short_wait.timeout = 300ms;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(url, short_wait), "connect timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

  ws::ConnectOptions abandoned;
  abandoned.cancelled = std::make_shared<std::atomic<bool>>(false);
  std::thread canceller([flag = abandoned.cancelled] {
    std::this_thread::sleep_for(100ms);
    flag->store(true);
  });
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(url, abandoned), "connect abandoned");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "well before the 10 s limit";
  canceller.join();
}

TEST(WebSocketClient, WssVerifiesItsPeerWithTls) {
  // A plain websocket server does not speak TLS: the handshake fails and nothing hangs.
  LocalSessionServer server([](std::size_t, const std::string&, const std::string&) { return std::vector<std::string>{}; });
  const std::string url = "wss://" + server.url().substr(5) + "/";
  EXPECT_TRUE(error_of(url).starts_with("TLS handshake failed")) << error_of(url);
}

// ---- Framework helpers ----

template <class E>
struct EventLog {
  std::vector<E> events;
};

template <class F>
bool pump_until(kivoui::testing::TestApp& t, F&& done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (t.app->run_until_idle() == 0) std::this_thread::sleep_for(1ms);
  }
  return true;
}

void pump_for(kivoui::testing::TestApp& t, std::chrono::milliseconds period) {
  pump_until(t, [] { return false; }, period);
}

template <class E, class M>
kivoui::core::ModelHandle<EventLog<E>> listen(kivoui::testing::TestApp& t, const kivoui::core::ModelHandle<M>& emitter) {
  return t.update([&](kivoui::core::AppContext& cx) {
    auto log = cx.add_model<EventLog<E>>([](auto&) { return EventLog<E>{}; });
    cx.update_model(log, [&](EventLog<E>&, kivoui::core::ModelContext<EventLog<E>>& mc) {
      mc.template subscribe<E>(emitter, [](EventLog<E>& l, const E& e, auto&) { l.events.push_back(e); });
    });
    return log;
  });
}

template <class E>
std::vector<E> events_of(kivoui::testing::TestApp& t, const kivoui::core::ModelHandle<EventLog<E>>& log) {
  return t.app->read([&](const kivoui::core::AppContext& cx) { return cx.read_model(log).events; });
}

TEST(Heartbeat, PingsUntilTheTimeoutAndThenStaysQuiet) {
  using network::Heartbeat;
  using network::HeartbeatEvent;
  kivoui::testing::TestApp t;
  auto heartbeat = t.update([](kivoui::core::AppContext& cx) {
    return cx.add_model<Heartbeat>([](auto&) {
      Heartbeat h;
      h.ping_interval = 20ms;
      h.timeout = 150ms;
      return h;
    });
  });
  auto log = listen<HeartbeatEvent>(t, heartbeat);
  const auto update = [&](auto f) {
    t.update([&](kivoui::core::AppContext& cx) { cx.update_model(heartbeat, [&](Heartbeat& h, Heartbeat::Context& hc) { f(h, hc); }); });
  };
  update([](Heartbeat& h, Heartbeat::Context& hc) { h.start(hc); });
  // Traffic keeps it alive however long it lasts.
  for (int i = 0; i < 8; ++i) {
    pump_for(t, 40ms);
    update([](Heartbeat& h, Heartbeat::Context& hc) { h.reset_timeout(hc); });
  }
  auto events = events_of(t, log);
  EXPECT_EQ(std::count(events.begin(), events.end(), HeartbeatEvent::TimedOut), 0);
  EXPECT_GE(std::count(events.begin(), events.end(), HeartbeatEvent::SendPing), 8);
  // Silence: exactly one time-out, after which no ping comes until the next start.
  pump_for(t, 400ms);
  events = events_of(t, log);
  ASSERT_EQ(std::count(events.begin(), events.end(), HeartbeatEvent::TimedOut), 1);
  EXPECT_EQ(events.back(), HeartbeatEvent::TimedOut);
  const auto quiet = events.size();
  pump_for(t, 100ms);
  EXPECT_EQ(events_of(t, log).size(), quiet);
  update([](Heartbeat& h, Heartbeat::Context& hc) { h.start(hc); });
  pump_for(t, 60ms);
  EXPECT_GT(events_of(t, log).size(), quiet) << "a new start pings again";
}

// ---- The sharer ----

struct FakeTerminal final : sharer::SharedTerminal {
  sync::FairMutex mutex;
  std::string last_block = "b0";
  sync::FairMutex& lock() override { return mutex; }
  std::size_t block_count() const override { return 1; }
  bool is_shareable(std::size_t) const override { return true; }
  std::string serialized_block(std::size_t) const override { return "raw"; }
  std::string block_id(std::size_t) const override { return last_block; }
  bool alt_screen_active() const override { return false; }
  bool shares_output() const override { return sharing; }
  std::atomic<bool> sharing = true;
};

constexpr std::string_view kSessionId = "4c1f2a9e-0000-4000-8000-00000000000a";

std::string session_initialized() {
  return std::string(R"({"SessionInitialized":{"session_id":")") + std::string(kSessionId) +
         R"(","session_secret":"s","reconnect_token":"rt-1","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})";
}

std::string participant_list() {
  return R"({"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n","input_replica_id":"r"},"selection":"None"}},"viewers":[],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})";
}

std::string variant_of(const std::string& text) {
  const auto j = json::parse(text, nullptr, false);
  if (j.is_object() && !j.empty()) return j.begin().key();
  if (j.is_string()) return j.get<std::string>();
  return "";
}

// A server's answers to a sharer that only joins: the session, and nothing else.
std::vector<std::string> answer_initialize(std::size_t, const std::string&, const std::string& text) {
  if (variant_of(text) == "Initialize") return {session_initialized()};
  return {};
}

// The number of an OrderedTerminalEvent message, and its output expanded when it is output.
struct SentEvent {
  std::uint64_t number = 0;
  std::string kind;
  std::string output;
};
std::optional<SentEvent> sent_event(const std::string& text) {
  const auto j = json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("OrderedTerminalEvent")) return std::nullopt;
  const auto& event = j["OrderedTerminalEvent"];
  SentEvent out{event["event_no"].get<std::uint64_t>(), variant_of(event["event_type"].dump()), {}};
  if (out.kind == "PtyBytesRead") {
    std::string bytes;
    for (const auto& b : event["event_type"]["PtyBytesRead"]["bytes"]) bytes.push_back(static_cast<char>(b.get<int>()));
    auto expanded = platform::expand_pty_bytes(bytes);
    out.output = expanded ? *expanded : "<bad block>";
  }
  return out;
}

sharer::SharerTimings fast_timings() {
  sharer::SharerTimings timings;
  timings.ping_interval = 50ms;
  timings.heartbeat_timeout = 3s;
  timings.batch_delay = 20ms;
  timings.connect_timeout = 2000ms;
  timings.retry_policy.interval = 20ms;
  return timings;
}

struct SharerFixture {
  SharerFixture() : own(std::make_unique<kivoui::testing::TestApp>()), t(*own) { make_channel(); }
  explicit SharerFixture(kivoui::testing::TestApp& app) : t(app) { make_channel(); }
  void make_channel() {
    auto [tx, rx] = sync::unbounded<model::OrderedTerminalEvent>();
    events.emplace(std::move(tx));
    events_rx.emplace(std::move(rx));
  }
  std::optional<sync::Receiver<model::OrderedTerminalEvent>> events_rx;
  std::unique_ptr<kivoui::testing::TestApp> own;
  kivoui::testing::TestApp& t;
  std::shared_ptr<FakeTerminal> terminal = std::make_shared<FakeTerminal>();
  std::shared_ptr<server::AuthStateProvider> auth = std::make_shared<server::AuthStateProvider>("anon");
  std::optional<sync::Sender<model::OrderedTerminalEvent>> events;
  std::optional<kivoui::core::ModelHandle<sharer::SharerNetwork>> network;
  std::optional<kivoui::core::ModelHandle<EventLog<sharer::SharerNetworkEvent>>> log;

  void share(const std::string& base, std::optional<std::uint64_t> limit = std::nullopt,
             sharer::SharerTimings timings = fast_timings(), bool collaborative_input = false) {
    sharer::SharerNetworkDeps deps;
    deps.team_scrollback_limit = limit;
    deps.auth_state = auth;
    deps.server_url = [base](const std::string& path) { return std::optional<std::string>(base + path); };
    deps.access_token = [] { return std::optional<std::string>("secret-token"); };
    deps.terminal_events = std::move(*events_rx);
    deps.live_terminal = terminal;
    deps.window_size = {24, 80};
    deps.collaborative_input = collaborative_input;
    deps.timings = timings;
    network = t.update([&](kivoui::core::AppContext& cx) {
      return sharer::SharerNetwork::create(cx, *terminal, sharer::scrollback_start::LastBlockOnly{}, {}, std::move(deps));
    });
    log = listen<sharer::SharerNetworkEvent>(t, *network);
  }
  void output(std::string text) {
    (void)events->send(model::ordered_event::PtyBytesRead{std::make_shared<const std::string>(std::move(text))});
  }
  void resize() { (void)events->send(model::ordered_event::Resize{24, 80}); }
  template <class F>
  auto read(F&& f) {
    return t.app->read([&](const kivoui::core::AppContext& cx) { return f(cx.read_model(*network)); });
  }
  sharer::SharerStage stage() {
    return read([](const sharer::SharerNetwork& n) { return n.stage(); });
  }
  template <class E>
  std::size_t count() {
    std::size_t n = 0;
    for (const auto& e : events_of(t, *log)) n += std::holds_alternative<E>(e);
    return n;
  }
};

std::vector<SentEvent> sent_events(const std::vector<std::string>& texts) {
  std::vector<SentEvent> out;
  for (const auto& text : texts) {
    if (auto e = sent_event(text)) out.push_back(*e);
  }
  return out;
}

TEST(SharerNetwork, CreatesTheSessionAndStreamsNumberedBatchesInOrder) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  // Produced before the server confirmed anything: kept, and sent from 0 once it has.
  f.output("early ");
  f.share(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  EXPECT_EQ(f.stage(), sharer::SharerStage::Started);
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/sessions/create"});
  const auto init = json::parse(server.received().front());
  EXPECT_EQ(init["Initialize"]["user_id"], (json{{"anonymous_id", "anon"}, {"firebase_id_token", "secret-token"}}));
  EXPECT_EQ(init["Initialize"]["init_block_id"], "b0");
  const auto initialized = std::get<sharer::sharer_event::SessionInitialized>(events_of(f.t, *f.log).front());
  EXPECT_EQ(initialized.session_id, kSessionId);
  EXPECT_EQ(initialized.participant_id, "sharer-p");

  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 1; }));
  // Two outputs close together go as one batch; a resize flushes what waits before it.
  f.output("abc");
  f.output("def");
  f.resize();
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 3; }));
  // Output of a bootstrapping shell is not shared at all.
  f.terminal->sharing = false;
  f.output("hidden");
  f.resize();
  pump_for(f.t, 100ms);
  f.terminal->sharing = true;
  f.output("late");
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() >= 4; }));
  pump_for(f.t, 150ms);
  const auto sent = sent_events(server.received());
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].number, i);
  EXPECT_EQ(sent[0].output, "early ");
  EXPECT_EQ(sent[1].output, "abcdef");
  EXPECT_EQ(sent[2].kind, "Resize");
  EXPECT_EQ(sent[3].output, "late");
  // The heartbeat's pings reach the server as the protocol's Ping.
  ASSERT_TRUE(pump_until(f.t, [&] {
    const auto r = server.received();
    return std::count(r.begin(), r.end(), std::string(R"({"Ping":{"data":[]}})")) >= 2;
  }));
}

TEST(SharerNetwork, ActsOnTheServersMessagesAndEndsWhenTerminated) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  f.output("x");
  f.resize();
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 2; }));
  EXPECT_EQ(f.read([](const sharer::SharerNetwork& n) { return n.sends().unacked_events().size(); }), 2u);

  server.broadcast_frame(LocalSessionServer::Frame::Binary, "b");
  server.broadcast("not json");
  server.broadcast(R"({"SessionInitialized":{"session_id":"4c1f2a9e-0000-4000-8000-0000000000ff","session_secret":"s","reconnect_token":"other","sharer_id":"q","sharer_firebase_uid":"u"}})");
  server.broadcast(R"({"ParticipantListUpdated":)" + participant_list() + "}");
  // Collaborative input is off: a viewer's bytes, commands and edits are not even passed on.
  server.broadcast(R"({"WriteToPtyRequested":{"id":{"participant_id":"v","op_no":1},"bytes":[13]}})");
  server.broadcast(R"({"CommandExecutionRequested":{"id":"c","participant_id":"v","buffer_id":"b","command":"rm -rf /"}})");
  server.broadcast(R"({"EventsProcessedAck":{"latest_processed_event_no":0}})");
  server.broadcast(R"({"Pong":{"data":[]}})");
  ASSERT_TRUE(pump_until(
      f.t, [&] { return f.read([](const sharer::SharerNetwork& n) { return n.sends().unacked_events().size(); }) == 1; }));
  pump_for(f.t, 50ms);
  EXPECT_EQ(f.count<sharer::sharer_event::ParticipantListUpdated>(), 1u);
  EXPECT_EQ(f.count<sharer::sharer_event::WriteToPtyRequested>(), 0u);
  EXPECT_EQ(f.count<sharer::sharer_event::CommandExecutionRequested>(), 0u);
  EXPECT_EQ(f.count<sharer::sharer_event::SessionInitialized>(), 1u) << "a second confirmation is ignored";
  EXPECT_EQ(platform::format_uuid(*f.read([](const sharer::SharerNetwork& n) { return n.session_id(); })), kSessionId);
  EXPECT_EQ(f.read([](const sharer::SharerNetwork& n) { return n.sends().unacked_events().size(); }), 1u)
      << "event 0 acknowledged, event 1 kept";

  server.broadcast(R"({"SessionTerminated":{"reason":"ExceededSizeLimit"}})");
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionTerminated>() == 1; }));
  EXPECT_EQ(f.stage(), sharer::SharerStage::Ended);
  f.output("after the end");
  pump_for(f.t, 100ms);
  EXPECT_EQ(sent_events(server.received()).size(), 2u);
  EXPECT_EQ(server.paths().size(), 1u) << "an ended session does not reconnect";
}

TEST(SharerNetwork, WithCollaborativeInputAViewersBytesAndCommandsArePassedOn) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url(), std::nullopt, fast_timings(), true);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  server.broadcast(R"({"WriteToPtyRequested":{"id":{"participant_id":"v","op_no":1},"bytes":[13]}})");
  server.broadcast(R"({"CommandExecutionRequested":{"id":"c","participant_id":"v","buffer_id":"b","command":"ls"}})");
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::CommandExecutionRequested>() == 1; }));
  EXPECT_EQ(f.count<sharer::sharer_event::WriteToPtyRequested>(), 1u);
}

// With safe mode on, secrets in the printed output reach the viewers as asterisks; escape
// sequences pass unchanged, also when one is cut between two reads.
TEST(SharerNetwork, WithSafeModeOnSecretsAreMaskedAndSequencesLeftWhole) {
  struct SafeMode {
    SafeMode() { terminal::safe_mode_settings::SafeModeMirror::instance().follow(true); }
    ~SafeMode() { terminal::safe_mode_settings::SafeModeMirror::instance().follow(false); }
  } safe_mode;
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  f.output("key AKIAABCDEFGHIJKLMNOP \x1b[1m10.0.0.1\x1b[0m\r\n\x1b]7;file://10.0");
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 1; }));
  f.output(".0.1/home\x1b\\ at 10.0.0.2\x1b]0;unterminated\x1b[31mAKIAABCDEFGHIJKLMNOP");
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 2; }));
  const auto sent = sent_events(server.received());
  EXPECT_EQ(sent[0].output, "key ******************** \x1b[1m********\x1b[0m\r\n\x1b]7;file://10.0");
  EXPECT_EQ(sent[1].output, ".0.1/home\x1b\\ at ********\x1b]0;unterminated\x1b[31m********************");
}

TEST(SharerNetwork, ASessionThatNeverStartsFailsWithoutRetrying) {
  LocalSessionServer server([](std::size_t, const std::string&, const std::string&) {
    return std::vector<std::string>{"<drop>"};
  });
  SharerFixture dropped;
  dropped.share(server.url());
  ASSERT_TRUE(pump_until(dropped.t, [&] { return dropped.count<sharer::sharer_event::FailedToInitializeSession>() == 1; }));
  const auto failure = std::get<sharer::sharer_event::FailedToInitializeSession>(events_of(dropped.t, *dropped.log).front());
  EXPECT_EQ(failure.details, "Websocket closed before starting session");
  pump_for(dropped.t, 100ms);
  EXPECT_EQ(server.paths().size(), 1u);
  EXPECT_EQ(dropped.stage(), sharer::SharerStage::Ended);

  SharerFixture unreachable;
  unreachable.share("ws://127.0.0.1:" + std::to_string(closed_port()));
  ASSERT_TRUE(pump_until(unreachable.t, [&] { return unreachable.count<sharer::sharer_event::FailedToInitializeSession>() == 1; }));
  EXPECT_EQ(unreachable.stage(), sharer::SharerStage::Ended);
}

TEST(SharerNetwork, AShareClosedWhileItConnectsStaysClosedWhenTheConnectionCompletes) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url());
  // The websocket opens on its own thread while the UI thread does not run: the connection's
  // report waits in the queue behind the close.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.connections() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(server.connections(), 1u);
  std::this_thread::sleep_for(200ms);
  f.t.update([&](kivoui::core::AppContext& cx) {
    cx.update_model(*f.network, [](sharer::SharerNetwork& n, sharer::SharerNetwork::Context& nc) { n.close(nc); });
  });
  f.output("after the stop");
  pump_for(f.t, 400ms);
  EXPECT_EQ(f.stage(), sharer::SharerStage::Ended);
  EXPECT_TRUE(server.received().empty()) << "no Initialize, no ping, no output after the stop";
  EXPECT_TRUE(events_of(f.t, *f.log).empty()) << "a stop the user asked for is not a failure";
  EXPECT_EQ(server.paths().size(), 1u);
}

TEST(SharerNetwork, ThePromptGoesOutOnlyWhenItChanged) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  const auto prompt = [&](std::optional<model::block::PromptSnapshot> snapshot) {
    f.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*f.network, [&](sharer::SharerNetwork& n, auto&) { n.update_active_prompt(snapshot); });
    });
  };
  const model::block::PromptSnapshot chips{R"([{"kind":"Cwd","value":"~"}])", false, "DollarSign"};
  prompt(std::nullopt);  // the shell's own prompt, which the session started with
  prompt(chips);
  prompt(chips);
  prompt(model::block::PromptSnapshot{"[not json", false, "DollarSign"});  // cannot be written: nothing goes
  prompt(model::block::PromptSnapshot{chips.chips_json, true, "DollarSign"});
  prompt(std::nullopt);
  f.resize();  // a marker behind them on the same connection
  ASSERT_TRUE(pump_until(f.t, [&] { return !sent_events(server.received()).empty(); }));
  std::vector<std::string> prompts;
  for (const auto& text : server.received()) {
    if (variant_of(text) != "UpdateActivePrompt") continue;
    const auto j = json::parse(text)["UpdateActivePrompt"]["active_prompt"];
    prompts.push_back(j.is_string() ? j.get<std::string>() : j.begin().key() + ":" + j.begin()->get<std::string>());
  }
  // The first is the session's state, sent once the server confirmed it.
  ASSERT_EQ(prompts.size(), 4u) << ::testing::PrintToString(server.received());
  EXPECT_EQ(prompts[0], "PS1");
  prompts.erase(prompts.begin());
  EXPECT_EQ(prompts[0], R"(KivoPrompt:{"chips":[{"kind":"Cwd","value":"~"}],"same_line_prompt_enabled":false,"separator":"DollarSign"})");
  EXPECT_EQ(prompts[1], R"(KivoPrompt:{"chips":[{"kind":"Cwd","value":"~"}],"same_line_prompt_enabled":true,"separator":"DollarSign"})");
  EXPECT_EQ(prompts[2], "PS1");
}

TEST(SharerNetwork, TheSelectionGoesOutOnlyWhenItChanged) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  f.share(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  for (const char* block : {"b1", "b1", "b2", "b2"}) {
    f.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*f.network, [&](sharer::SharerNetwork& n, auto&) {
        n.send_selection_update(protocol::selection::Blocks{{block}});
      });
    });
  }
  f.resize();  // a marker behind them on the same connection
  ASSERT_TRUE(pump_until(f.t, [&] { return !sent_events(server.received()).empty(); }));
  std::vector<std::string> selections;
  for (const auto& text : server.received())
    if (variant_of(text) == "UpdateSelection") selections.push_back(json::parse(text)["UpdateSelection"]["selection"].dump());
  ASSERT_EQ(selections.size(), 2u) << ::testing::PrintToString(server.received());
  EXPECT_NE(selections[0].find("b1"), std::string::npos);
  EXPECT_NE(selections[1].find("b2"), std::string::npos);
}

TEST(SharerNetwork, TheByteBudgetEndsTheSessionAndTheOverflowIsNotSent) {
  LocalSessionServer server(answer_initialize);
  SharerFixture f;
  // The scrollback ("raw") takes 3 of the 40 bytes.
  f.share(server.url(), 40);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  f.output("small");
  f.resize();
  ASSERT_TRUE(pump_until(f.t, [&] { return sent_events(server.received()).size() == 2; }));
  std::string noise;
  for (int i = 0; i < 400; ++i) noise.push_back(static_cast<char>((i * 7919) % 251));
  f.output(noise);
  f.resize();
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionTerminated>() == 1; }));
  const auto ended = std::get<sharer::sharer_event::SessionTerminated>(events_of(f.t, *f.log).back());
  EXPECT_EQ(ended.reason, sharer::sharer_event::TerminationReason::ExceededSizeLimit);
  ASSERT_TRUE(pump_until(f.t, [&] {
    const auto r = server.received();
    return std::count(r.begin(), r.end(), std::string(R"({"EndSession":{"reason":"ExceededSizeLimit"}})")) == 1;
  }));
  pump_for(f.t, 100ms);
  EXPECT_EQ(sent_events(server.received()).size(), 2u) << "the output over the budget is not numbered or sent";
  EXPECT_EQ(f.stage(), sharer::SharerStage::Ended);
  EXPECT_EQ(f.count<sharer::sharer_event::SessionTerminated>(), 1u);
}

TEST(SharerNetwork, GivesUpAfterItsRetriesAndStopsEveryAttempt) {
  // The session is created; every resume is refused by closing the socket.
  LocalSessionServer server([](std::size_t, const std::string&, const std::string& text) {
    if (variant_of(text) == "Initialize") return std::vector<std::string>{session_initialized()};
    return std::vector<std::string>{"<drop>"};
  });
  auto timings = fast_timings();
  timings.retry_policy.remaining_retries = 2;
  SharerFixture f;
  f.share(server.url(), std::nullopt, timings);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  server.drop(0);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::FailedToReconnect>() == 1; }));
  pump_for(f.t, 200ms);
  EXPECT_EQ(f.count<sharer::sharer_event::FailedToReconnect>(), 1u);
  EXPECT_EQ(f.count<sharer::sharer_event::Reconnecting>(), 1u);
  EXPECT_EQ(f.stage(), sharer::SharerStage::Ended);
  const auto paths = server.paths();
  ASSERT_EQ(paths.size(), 4u) << "one attempt at once and two retries";
  for (std::size_t i = 1; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], "/sessions/" + std::string(kSessionId) + "/resume");
  }
}

TEST(SharerNetwork, ASilentConnectionTimesOutAndTheSessionResumesOnANewOne) {
  // The first connection never answers after the confirmation; later ones answer every ping.
  LocalSessionServer server([](std::size_t connection, const std::string&, const std::string& text) {
    const auto kind = variant_of(text);
    if (kind == "Initialize") return std::vector<std::string>{session_initialized()};
    if (kind == "Reconnect") {
      return std::vector<std::string>{R"({"SessionReconnected":{"last_received_event_no":null,"participant_list":)" +
                                      participant_list() + "}}"};
    }
    if (kind == "Ping" && connection > 0) return std::vector<std::string>{R"({"Pong":{"data":[]}})"};
    return std::vector<std::string>{};
  });
  auto timings = fast_timings();
  timings.heartbeat_timeout = 300ms;
  SharerFixture f;
  f.share(server.url(), std::nullopt, timings);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<sharer::sharer_event::SessionReconnected>() == 1; }));
  EXPECT_EQ(f.stage(), sharer::SharerStage::Started);
  // The pongs keep the new connection alive; the old one's end changes nothing.
  pump_for(f.t, 700ms);
  EXPECT_EQ(f.count<sharer::sharer_event::Reconnecting>(), 1u);
  EXPECT_EQ(f.stage(), sharer::SharerStage::Started);
  EXPECT_EQ(server.paths().size(), 2u);
  f.output("after");
  ASSERT_TRUE(pump_until(f.t, [&] {
    const auto sent = sent_events(server.received());
    return !sent.empty() && sent.back().output == "after";
  }));
}

// ---- The viewer ----

using testing::ViewerModel;

std::string joined() {
  return R"({"JoinedSuccessfully":{"scrollback":{"blocks":[],"is_alt_screen_active":false},)"
         R"("active_prompt":"PS1","latest_event_no":null,"window_size":{"num_rows":24,"num_cols":80},)"
         R"("participant_list":)" + participant_list() +
         R"(,"viewer_id":"v1","viewer_firebase_uid":"viewer-uid","init_block_id":"b0","input_replica_id":"r1"}})";
}

std::string viewer_event(std::uint64_t number, std::string_view output) {
  std::string text = R"({"OrderedTerminalEvent":)";
  protocol::write(text, protocol::OrderedTerminalEvent{
                            number, protocol::event_type::PtyBytesRead{platform::compress_pty_bytes(output)}});
  return text + "}";
}

viewer::ViewerTimings viewer_timings() {
  viewer::ViewerTimings timings;
  timings.ping_interval = 50ms;
  timings.heartbeat_timeout = 3s;
  timings.connect_timeout = 2000ms;
  timings.retry_policy.interval = 20ms;
  return timings;
}

struct ViewerFixture {
  ViewerFixture() : own(std::make_unique<kivoui::testing::TestApp>()), t(*own) {}
  explicit ViewerFixture(kivoui::testing::TestApp& app) : t(app) {}
  std::unique_ptr<kivoui::testing::TestApp> own;
  kivoui::testing::TestApp& t;
  ViewerModel model;
  std::optional<kivoui::core::ModelHandle<viewer::ViewerNetwork>> network;
  std::optional<kivoui::core::ModelHandle<EventLog<viewer::ViewerNetworkEvent>>> log;

  void join(std::optional<std::string> base, viewer::ViewerTimings timings = viewer_timings()) {
    viewer::ViewerNetworkDeps deps;
    deps.session_id = "S";
    deps.model = model.terminal;
    deps.size = model.size;
    deps.latest_block_id = [] { return std::optional<std::string>("blk"); };
    deps.server_url = [base](const std::string& path) {
      return base ? std::optional<std::string>(*base + path) : std::nullopt;
    };
    deps.anonymous_id = "anon";
    deps.collaborative_input = false;
    deps.timings = timings;
    network = t.update([&](kivoui::core::AppContext& cx) { return viewer::ViewerNetwork::create(cx, std::move(deps)); });
    log = listen<viewer::ViewerNetworkEvent>(t, *network);
  }
  template <class F>
  auto read(F&& f) {
    return t.app->read([&](const kivoui::core::AppContext& cx) { return f(cx.read_model(*network)); });
  }
  viewer::ViewerNetworkState state() {
    return read([](const viewer::ViewerNetwork& n) { return n.state(); });
  }
  void send(const protocol::ViewerUpstreamMessage& message) {
    t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*network, [&](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context&) { n.send_upstream(message); });
    });
  }
  template <class E>
  std::size_t count() {
    std::size_t n = 0;
    for (const auto& e : events_of(t, *log)) n += std::holds_alternative<E>(e);
    return n;
  }
};

TEST(ViewerNetwork, JoinsReplaysInOrderAndRejoinsFromTheLastEventApplied) {
  LocalSessionServer server([](std::size_t connection, const std::string&, const std::string& text) {
    if (variant_of(text) != "Initialize") return std::vector<std::string>{};
    if (connection == 0) {
      // Out of order on the wire: the viewer puts them back in order.
      return std::vector<std::string>{joined(), viewer_event(0, "one\r\n"), viewer_event(2, "three\r\n"),
                                      viewer_event(1, "two\r\n")};
    }
    return std::vector<std::string>{R"({"RejoinedSuccessfully":{"participant_list":)" + participant_list() + "}}",
                                    viewer_event(2, "three\r\n"), viewer_event(3, "four\r\n")};
  });
  ViewerFixture f;
  f.join(server.url());
  ASSERT_TRUE(pump_until(f.t, [&] { return f.model.lines().size() == 3; }));
  EXPECT_EQ(f.model.lines(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(f.state(), viewer::ViewerNetworkState::Joined);
  EXPECT_EQ(f.count<viewer::ne::JoinedSuccessfully>(), 1u);
  EXPECT_EQ(server.paths().front(), "/sessions/join/S");
  const auto first = json::parse(server.received().front())["Initialize"];
  EXPECT_TRUE(first["viewer_id"].is_null());
  EXPECT_TRUE(first["last_received_event_no"].is_null());
  EXPECT_TRUE(first["latest_block_id"].is_null());

  server.drop(0);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<viewer::ne::Reconnecting>() == 1; }));
  // Asked for while rejoining: kept, and sent once the session is joined again.
  f.send(protocol::viewer_upstream::RequestRole{protocol::Role::Executor});
  ASSERT_TRUE(pump_until(f.t, [&] { return f.model.lines().size() == 4; }));
  EXPECT_EQ(f.model.lines(), (std::vector<std::string>{"one", "two", "three", "four"})) << "no line twice";
  EXPECT_EQ(f.state(), viewer::ViewerNetworkState::Joined);
  const auto events = events_of(f.t, *f.log);
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<viewer::ne::Rejoined>(events[events.size() - 2]));
  EXPECT_TRUE(std::holds_alternative<viewer::ne::ParticipantListUpdated>(events.back()));
  ASSERT_TRUE(pump_until(f.t, [&] {
    const auto r = server.received();
    return std::find(r.begin(), r.end(), std::string(R"({"RequestRole":"Executor"})")) != r.end();
  }));
  std::optional<json> rejoin;
  for (const auto& text : server.received()) {
    if (variant_of(text) == "Initialize" && !json::parse(text)["Initialize"]["viewer_id"].is_null()) rejoin = json::parse(text);
  }
  ASSERT_TRUE(rejoin);
  EXPECT_EQ((*rejoin)["Initialize"]["viewer_id"], "v1");
  EXPECT_EQ((*rejoin)["Initialize"]["last_received_event_no"], 2);
  EXPECT_EQ((*rejoin)["Initialize"]["latest_block_id"], "blk");
}

TEST(ViewerNetwork, JoinFailuresAndTheEndReachTheManager) {
  ViewerFixture no_server;
  no_server.join(std::nullopt);
  ASSERT_TRUE(pump_until(no_server.t, [&] { return no_server.count<viewer::ne::FailedToJoin>() == 1; }));
  EXPECT_EQ(std::get<viewer::ne::FailedToJoin>(events_of(no_server.t, *no_server.log).front()).reason,
            viewer::JoinFailureKind::ConnectionFailed);

  LocalSessionServer refusing([](std::size_t, const std::string&, const std::string&) {
    return std::vector<std::string>{R"({"FailedToJoin":{"reason":"SessionNotFound"}})"};
  });
  ViewerFixture refused;
  refused.join(refusing.url());
  ASSERT_TRUE(pump_until(refused.t, [&] { return refused.count<viewer::ne::FailedToJoin>() == 1; }));
  EXPECT_EQ(std::get<viewer::ne::FailedToJoin>(events_of(refused.t, *refused.log).front()).reason,
            viewer::JoinFailureKind::SessionNotFound);

  LocalSessionServer ending([](std::size_t, const std::string&, const std::string&) {
    // An event before the join is dropped, not applied.
    return std::vector<std::string>{viewer_event(0, "early\r\n"), joined(), viewer_event(0, "kept\r\n"),
                                    R"({"SessionEnded":{"reason":"EndedBySharer"}})", viewer_event(1, "late\r\n")};
  });
  ViewerFixture ended;
  ended.join(ending.url());
  ASSERT_TRUE(pump_until(ended.t, [&] { return ended.count<viewer::ne::SessionEnded>() == 1; }));
  pump_for(ended.t, 100ms);
  EXPECT_EQ(ended.state(), viewer::ViewerNetworkState::Ended);
  EXPECT_EQ(ended.model.lines(), std::vector<std::string>{"kept"});
  EXPECT_EQ(ending.paths().size(), 1u) << "an ended session does not rejoin";
}

TEST(ViewerNetwork, ASilentServerTimesOutAndTheRejoinGivesUpAfterItsRetries) {
  // The first connection joins and then says nothing; every later one is closed at once.
  LocalSessionServer server([](std::size_t connection, const std::string&, const std::string& text) {
    if (variant_of(text) != "Initialize") return std::vector<std::string>{};
    if (connection == 0) return std::vector<std::string>{joined()};
    return std::vector<std::string>{"<drop>"};
  });
  auto timings = viewer_timings();
  timings.heartbeat_timeout = 300ms;
  timings.retry_policy.remaining_retries = 2;
  ViewerFixture f;
  f.join(server.url(), timings);
  ASSERT_TRUE(pump_until(f.t, [&] { return f.count<viewer::ne::FailedToRejoin>() == 1; }));
  pump_for(f.t, 200ms);
  EXPECT_EQ(f.count<viewer::ne::Reconnecting>(), 1u);
  EXPECT_EQ(f.count<viewer::ne::FailedToRejoin>(), 1u);
  EXPECT_EQ(f.state(), viewer::ViewerNetworkState::Ended);
  EXPECT_EQ(server.paths().size(), 4u) << "the join, then one attempt and two retries";
  const auto r = server.received();
  EXPECT_GE(std::count(r.begin(), r.end(), std::string(R"({"Ping":{"data":[]}})")), 2) << "pings while silent";
}

TEST(ViewerNetwork, BatchesWritesThrottlesSelectionsAndNumbersEdits) {
  LocalSessionServer server([](std::size_t, const std::string&, const std::string& text) {
    if (variant_of(text) == "Initialize") return std::vector<std::string>{joined()};
    return std::vector<std::string>{};
  });
  ViewerFixture f;
  const auto update = [&](auto fn) {
    f.t.update([&](kivoui::core::AppContext& cx) {
      cx.update_model(*f.network, [&](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context& nc) { fn(n, nc); });
    });
  };
  f.join(server.url());
  // Typed and edited before the join gave the viewer its id: kept, and sent once it has.
  update([](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context& nc) {
    n.write_bytes("ab", nc);
    n.send_input_update("buf-0", {});
  });
  ASSERT_TRUE(pump_until(f.t, [&] { return f.state() == viewer::ViewerNetworkState::Joined; }));
  const auto received = [&](std::string_view kind) {
    std::vector<json> out;
    for (const auto& text : server.received()) {
      if (variant_of(text) == kind) out.push_back(json::parse(text)[std::string(kind)]);
    }
    return out;
  };
  ASSERT_TRUE(pump_until(f.t, [&] { return received("WriteToPty").size() == 1; }));
  // Three chunks in quick succession: the first alone at once would be allowed only 100 ms after
  // the last request, so all three ride in the next one, in order.
  for (const char* chunk : {"c", "d", "e"}) {
    update([&](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context& nc) { n.write_bytes(chunk, nc); });
    pump_for(f.t, 10ms);
  }
  ASSERT_TRUE(pump_until(f.t, [&] { return received("WriteToPty").size() == 2; }));
  pump_for(f.t, 150ms);
  const auto writes = received("WriteToPty");
  ASSERT_EQ(writes.size(), 2u);
  const auto bytes = [](const json& j) {
    std::string out;
    for (const auto& b : j["bytes"]) out.push_back(static_cast<char>(b.get<int>()));
    return out;
  };
  EXPECT_EQ(bytes(writes[0]), "ab");
  EXPECT_EQ(bytes(writes[1]), "cde");
  EXPECT_EQ(writes[0]["request_id"], (json{{"participant_id", "v1"}, {"op_no", 0}}));
  EXPECT_EQ(writes[1]["request_id"]["op_no"], 1);

  // Ten selections at once: the first goes, then only the last one after the throttle; both are
  // of the screen after the two events the pane applied.
  server.broadcast(viewer_event(0, "a"));
  server.broadcast(viewer_event(1, "b"));
  ASSERT_TRUE(pump_until(f.t, [&] {
    return f.read([](const viewer::ViewerNetwork& n) { return n.event_loop()->next_event_no(); }) == 2u;
  }));
  update([](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context& nc) {
    for (int i = 0; i < 10; ++i) {
      n.update_selection(protocol::selection::Blocks{{"b" + std::to_string(i)}}, nc);
    }
  });
  ASSERT_TRUE(pump_until(f.t, [&] { return received("UpdateSelection").size() == 2; }));
  pump_for(f.t, 80ms);
  const auto selections = received("UpdateSelection");
  ASSERT_EQ(selections.size(), 2u);
  EXPECT_EQ(selections[0]["event_no"], 2);
  EXPECT_EQ(selections[1]["event_no"], 2);
  EXPECT_NE(selections[1]["selection"].dump().find("b9"), std::string::npos) << selections[1].dump();

  // Edits are numbered per buffer; another buffer starts again at 0.
  update([](viewer::ViewerNetwork& n, viewer::ViewerNetwork::Context&) {
    n.send_input_update("buf-a", {});
    n.send_input_update("buf-a", {});
    n.send_input_update("buf-b", {});
    n.send_execute_command("buf-b", "ls");
  });
  ASSERT_TRUE(pump_until(f.t, [&] { return received("ExecuteCommand").size() == 1; }));
  const auto inputs = received("UpdateInput");
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0]["id"], (json{{"participant_id", "v1"}, {"buffer_id", "buf-0"}, {"op_no", 0}}));
  EXPECT_EQ(inputs[1]["id"], (json{{"participant_id", "v1"}, {"buffer_id", "buf-a"}, {"op_no", 0}}));
  EXPECT_EQ(inputs[2]["id"]["op_no"], 1);
  EXPECT_EQ(inputs[3]["id"], (json{{"participant_id", "v1"}, {"buffer_id", "buf-b"}, {"op_no", 0}}));
}

// ---- Both sides through one server ----

TEST(SharedSessionNetwork, ASharerDroppedAfterEvent41ResumesAndTheViewerSeesEveryLineOnce) {
  struct Relay {
    std::mutex mutex;
    std::optional<std::size_t> viewer;
    std::map<std::uint64_t, int> received;  // event number → times received
    bool dropped = false;
    std::string reconnect;
    std::uint64_t relayed_up_to = 0;
    bool relayed_any = false;
  };
  auto relay = std::make_shared<Relay>();
  LocalSessionServer* server_ptr = nullptr;
  LocalSessionServer server([relay, &server_ptr](std::size_t connection, const std::string& path, const std::string& text) {
    std::lock_guard guard(relay->mutex);
    std::vector<std::string> replies;
    const auto kind = variant_of(text);
    if (path == "/sessions/create" && kind == "Initialize") return std::vector<std::string>{session_initialized()};
    if (path.starts_with("/sessions/join/")) {
      relay->viewer = connection;
      return std::vector<std::string>{joined()};
    }
    if (kind == "Reconnect") {
      relay->reconnect = text;
      std::string answer = R"({"SessionReconnected":{"last_received_event_no":)" + std::to_string(relay->relayed_up_to) +
                           R"(,"participant_list":)" + participant_list() + "}}";
      return std::vector<std::string>{answer};
    }
    if (auto event = sent_event(text)) {
      ++relay->received[event->number];
      // A real server relays each event once, in order.
      const bool next = relay->relayed_any ? event->number == relay->relayed_up_to + 1 : event->number == 0;
      if (next && relay->viewer) {
        server_ptr->send_to(*relay->viewer, text);
        relay->relayed_up_to = event->number;
        relay->relayed_any = true;
      }
      if (event->number == 41 && !relay->dropped) {
        relay->dropped = true;
        replies.push_back("<drop>");
      }
    }
    return replies;
  });
  server_ptr = &server;

  kivoui::testing::TestApp app;
  ViewerFixture viewer(app);
  viewer.join(server.url());
  ASSERT_TRUE(pump_until(viewer.t, [&] { return viewer.state() == viewer::ViewerNetworkState::Joined; }));

  SharerFixture sharer(app);
  sharer.share(server.url());
  ASSERT_TRUE(pump_until(sharer.t, [&] { return sharer.count<sharer::sharer_event::SessionInitialized>() == 1; }));
  // Output then a resize, forty times over: events 0 to 79, the drop coming after event 41.
  for (int i = 0; i < 40; ++i) {
    sharer.output("line " + std::to_string(i) + "\r\n");
    sharer.resize();
  }
  const auto all_lines = [&] { return viewer.model.lines().size() >= 40; };
  ASSERT_TRUE(pump_until(app, all_lines, 10000ms));
  pump_for(app, 200ms);
  EXPECT_EQ(sharer.count<sharer::sharer_event::Reconnecting>(), 1u);
  EXPECT_EQ(sharer.count<sharer::sharer_event::SessionReconnected>(), 1u);
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back("line " + std::to_string(i));
  const auto lines = viewer.model.lines();
  ASSERT_GE(lines.size(), 40u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 40, lines.end()), expected) << "every line once, in order";
  std::lock_guard guard(relay->mutex);
  const auto reconnect = json::parse(relay->reconnect)["Reconnect"];
  EXPECT_EQ(reconnect["reconnect_token"], "rt-1");
  EXPECT_EQ(reconnect["session_secret"], "");
  EXPECT_EQ(reconnect["latest_block_id"], "b0");
  ASSERT_EQ(relay->received.size(), 80u);
  for (const auto& [number, times] : relay->received) {
    EXPECT_EQ(times, 1) << "event " << number << " reached the server once";
  }
}

}  // namespace
}  // namespace kivo::terminal::shared_session
