// One request and its reply over the local IPC socket, as a second instance's forwarding makes it.
// Target: p99 at most 2 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app_services/ipc/client.h"
#include "app_services/ipc/server.h"
#include "app_services/single_instance.h"

namespace {

using namespace kivo::app_services;

void BM_IpcRoundTrip(benchmark::State& state) {
  // The process id keeps simultaneous runs from sharing a socket path.
  auto path = std::filesystem::temp_directory_path() / ("kivo-bench-ipc-" + std::to_string(::getpid()) + ".sock");
  ipc::ServerBuilder builder("bench");
  // The handler decodes the payload as a real request would need, then replies with no bytes, so
  // the reply adds little to the round trip.
  builder.with_service(uri_service_id, [](std::span<const std::uint8_t> payload) -> std::expected<ipc::Bytes, std::string> {
    if (!decode_url_list(payload)) return std::unexpected(std::string("bad"));
    return ipc::Bytes{};
  });
  // The server has to be listening before the client connects on the next line.
  auto server = builder.start_at(path);
  auto client = ipc::Client::connect_at(path);
  if (!server || !client) {
    state.SkipWithError("no socket");
    return;
  }
  std::vector<kivo::Url> urls = {*kivo::Url::parse("kivo://action/new_window?path=%2Fhome%2Fuser%2Fsrc")};
  // Encoded once, so the samples leave out the client's encoding.
  auto payload = encode_url_list(urls);
  std::vector<double> samples;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // get() blocks until the reply arrives, so one request is in flight at a time.
    auto reply = client->call(uri_service_id, payload).get();
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(reply);
  }
  std::sort(samples.begin(), samples.end());
  state.counters["p50_us"] = samples[samples.size() / 2];
  // With 1000 sorted samples this reads index 990, with 50 index 49. The min keeps the index
  // inside the vector.
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  state.counters["target_p99_us"] = 2000;
}
// Wall time, because CPU time would miss the wait for the reply.
BENCHMARK(BM_IpcRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
