// The sharer's pipeline as a busy terminal drives it: a batch of output compressed and written
// as its wire message (on a background thread), the UI thread's share (numbering, keeping it for
// the resend, queuing the text), and the whole over a websocket to a server on 127.0.0.1 that
// reads and drops what it gets.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/network/websocket.h"
#include "terminal/shared_session/platform/lz4_block.h"
#include "terminal/shared_session/protocol/sharer_messages.h"
#include "terminal/shared_session/sharer/send_path.h"
#include "terminal/shared_session/viewer/event_loop.h"

namespace {

namespace ss = kivo::terminal::shared_session;

// Output like a build log or `ls -l`: short lines of words, numbers and colour codes.
std::string terminal_output(std::size_t size) {
  std::mt19937 random(7);
  static const char* words[] = {"src/", "main.cpp", "-rw-r--r--", "1", "root", "4096", "Dec", "28", "\x1b[32mok\x1b[0m",
                                "warning:", "unused", "variable", "build/", "[42/554]", "Linking", "CXX"};
  std::string out;
  out.reserve(size + 64);
  while (out.size() < size) {
    const int n = 3 + static_cast<int>(random() % 8);
    for (int i = 0; i < n; ++i) {
      out += words[random() % std::size(words)];
      out += ' ';
    }
    out += std::to_string(random() % 100000);
    out += "\r\n";
  }
  out.resize(size);
  return out;
}

struct Prepared {
  ss::protocol::OrderedTerminalEventType type;
  std::string tail;
};
Prepared prepare(std::string_view batch) {
  Prepared out{ss::protocol::event_type::PtyBytesRead{ss::platform::compress_pty_bytes(batch)}, {}};
  out.tail = *ss::sharer::prepare_ordered_event_tail(out.type);
  return out;
}

// One batch's compression and wire text, as a background thread makes it.
void BM_SharerBatchOffTheUiThread(benchmark::State& state) {
  const std::string batch = terminal_output(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(prepare(batch));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
}
BENCHMARK(BM_SharerBatchOffTheUiThread)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// What the UI thread does per batch: number it, keep it for the resend, queue its text.
void BM_SharerBatchOnTheUiThread(benchmark::State& state) {
  const std::string batch = terminal_output(static_cast<std::size_t>(state.range(0)));
  const Prepared prepared = prepare(batch);
  auto [tx, rx] = kivo::sync::unbounded<std::string>();
  ss::sharer::SharerSendPath path(tx);
  path.set_state(ss::sharer::ConnectionState::Established);
  std::uint64_t number = 0;
  for (auto _ : state) {
    path.send_prepared_event(number, prepared.type, prepared.tail);
    path.acknowledge(number++);
    benchmark::DoNotOptimize(rx.try_recv());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
}
BENCHMARK(BM_SharerBatchOnTheUiThread)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// A server that reads every message and drops it.
class Sink {
 public:
  Sink() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] {
      boost::beast::error_code ec;
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(std::move(socket));
      ws.read_message_max(256u << 20);
      ws.accept(ec);
      boost::beast::flat_buffer buffer;
      while (!ec) {
        ws.read(buffer, ec);
        buffer.consume(buffer.size());
      }
    });
  }
  ~Sink() { thread_.join(); }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/"; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

// Batch, compress, write as JSON and send: the whole pipeline of one batch of 50 ms of output.
void BM_SharerPipelineOverAWebsocket(benchmark::State& state) {
  const std::string batch = terminal_output(static_cast<std::size_t>(state.range(0)));
  Sink sink;
  auto socket = kivo::websocket::connect(sink.url());
  if (!socket) {
    state.SkipWithError(socket.error().display().c_str());
    return;
  }
  auto [sender, receiver] = std::move(*socket).split();
  auto [tx, rx] = kivo::sync::unbounded<std::string>();
  ss::sharer::SharerSendPath path(tx);
  path.set_state(ss::sharer::ConnectionState::Established);
  std::uint64_t number = 0;
  for (auto _ : state) {
    const Prepared prepared = prepare(batch);
    path.send_prepared_event(number, prepared.type, prepared.tail);
    path.acknowledge(number++);
    auto sent = sender.send(kivo::websocket::message::Text{std::move(*rx.try_recv())});
    if (!sent) state.SkipWithError(sent.error().display().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch.size()));
  (void)sender.close();
}
BENCHMARK(BM_SharerPipelineOverAWebsocket)->Arg(256 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// ---- The viewer ----

// A viewer's model as a pane has it: a block list whose running command's grid takes the output.
struct ViewerReplica {
  ViewerReplica() {
    namespace model = kivo::terminal::model;
    auto list = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 1000},
        model::block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto) {}});
    blocks = list.get();
    model::TerminalModelOptions options{size};
    options.replays_shared_session = true;
    options.shared_session_status = model::SharedSessionStatus::ActiveReader;
    terminal = std::make_unique<model::TerminalModel>(channels.first, std::move(options), std::move(list), blocks);
    blocks->preexec({"app"});
  }
  void drain() {
    while (channels.second.events.try_recv()) {
    }
    while (channels.second.wakeups.try_recv()) {
    }
  }
  kivo::terminal::model::grid::GridSize size{24, 80, 8, 16};
  std::pair<kivo::terminal::EventListener, kivo::terminal::EventListenerReceivers> channels =
      kivo::terminal::make_event_listener();
  kivo::terminal::model::blocks::BlockList* blocks = nullptr;
  std::unique_ptr<kivo::terminal::model::TerminalModel> terminal;
};

constexpr std::size_t kViewerBytes = 1 << 20;

// 1 MiB of output as the sharer sends it (50 ms batches of 64 KiB), applied by the viewer's event
// loop: number checks, expansion and the parse into the replica.
void BM_ViewerApplies1MiB(benchmark::State& state) {
  const std::string output = terminal_output(kViewerBytes);
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  std::vector<ss::protocol::OrderedTerminalEvent> events;
  for (std::size_t at = 0, n = 0; at < output.size(); at += chunk, ++n) {
    events.push_back({n, ss::protocol::event_type::PtyBytesRead{
                             ss::platform::compress_pty_bytes(std::string_view(output).substr(at, chunk))}});
  }
  ViewerReplica replica;
  for (auto _ : state) {
    state.PauseTiming();
    ss::viewer::ViewerEventLoop loop(*replica.terminal, replica.size, std::nullopt);
    auto copies = events;
    state.ResumeTiming();
    for (auto& event : copies) loop.receive(std::move(event), ss::viewer::ViewerEventLoop::Clock::now());
    state.PauseTiming();
    replica.drain();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_ViewerApplies1MiB)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

// The parse alone: the same bytes straight into the processor, the baseline of the above.
void BM_ViewerParse1MiB(benchmark::State& state) {
  const std::string output = terminal_output(kViewerBytes);
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  ViewerReplica replica;
  kivo::terminal::model::ansi::Processor processor;
  kivo::terminal::model::ansi::DiscardingReplyWriter replies;
  for (auto _ : state) {
    for (std::size_t at = 0; at < output.size(); at += chunk) {
      std::lock_guard guard(replica.terminal->lock());
      processor.advance(*replica.terminal, std::string_view(output).substr(at, chunk), replies);
    }
    state.PauseTiming();
    replica.drain();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * output.size()));
}
BENCHMARK(BM_ViewerParse1MiB)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
