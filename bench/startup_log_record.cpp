// One info record through a logger into the log file's sink (formatted and written unbuffered).
// Target: at most 5 us.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <spdlog/logger.h>

#include "logging/logging.h"

namespace {

void BM_LogRecordToFile(benchmark::State& state) {
  auto path = std::filesystem::temp_directory_path() / ("kivo-bench-log-" + std::to_string(::getpid()) + ".log");
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  spdlog::logger logger("kivo::bench", kivo::logging::file_record_sink(fd));
  logger.set_level(spdlog::level::info);
  std::uint64_t n = 0;
  for (auto _ : state) logger.info("Uri Service received request: [kivo://action/new_window] {}", n++);
  state.counters["target_us"] = 5;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LogRecordToFile);

// A record below the level, which every debug line in a release run is.
void BM_FilteredRecord(benchmark::State& state) {
  spdlog::logger logger("kivo::bench", kivo::logging::file_record_sink(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
  logger.set_level(spdlog::level::info);
  for (auto _ : state) logger.debug("attempting to acquire lock file: {}", "/tmp/x");
}
BENCHMARK(BM_FilteredRecord);

}  // namespace

BENCHMARK_MAIN();
