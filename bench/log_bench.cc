// The cost of one log line through the process-wide log: written to a file, kept back as the
// server keeps its lines (the sample settings' stamp), and rejected.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "log/log_file.h"

namespace grevik {
namespace {

constexpr std::string_view kLine = "STOP : command LOCK, ID=17 ClientID=3 TableName=GROUPS";

// A file log in a fresh temporary folder, installed process-wide: with the library defaults,
// or as the server runs it at the sample settings (every level, the sample stamp and the thread
// ID, lines kept back for the writer thread).
class BenchLog {
 public:
  explicit BenchLog(bool as_server = false) {
    std::random_device random;
    folder_ =
        std::filesystem::temp_directory_path() / ("grevik_log_bench_" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    log_ = std::make_unique<aTLogFile>((folder_ / "bench.log").string(), true);
    if (as_server) {
      log_->SetMessageLevel(10);
      log_->SetStampKind(kStampDate | kStampTime | kStampOSTime | kStampThreadID);
      log_->SetBatchWrites(true);
      log_->SetWriteDelay(std::chrono::milliseconds(10));
    }
    SetGlobalLog(log_.get());
  }
  ~BenchLog() {
    log_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<aTLogFile> log_;
};

void BM_WrittenLine(benchmark::State& state) {
  BenchLog log;
  for (auto _ : state) benchmark::DoNotOptimize(LogError(kLine));
}
BENCHMARK(BM_WrittenLine);

void BM_ServerTraceLine(benchmark::State& state) {
  BenchLog log(true);
  for (auto _ : state) benchmark::DoNotOptimize(LogTrace(kLine));
}
BENCHMARK(BM_ServerTraceLine);

void BM_RejectedLine(benchmark::State& state) {
  BenchLog log;
  for (auto _ : state) benchmark::DoNotOptimize(LogTrace(kLine));
}
BENCHMARK(BM_RejectedLine);

}  // namespace
}  // namespace grevik
