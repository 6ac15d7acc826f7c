// The cost of one log line through the process-wide log: written to a file, and rejected.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "log/log_file.h"

namespace grevik {
namespace {

constexpr std::string_view kLine = "STOP : command LOCK, ID=17 ClientID=3 TableName=GROUPS";

// A file log with the library defaults in a fresh temporary folder, installed process-wide.
class BenchLog {
 public:
  BenchLog() {
    std::random_device random;
    folder_ =
        std::filesystem::temp_directory_path() / ("grevik_log_bench_" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
    log_ = std::make_unique<aTLogFile>((folder_ / "bench.log").string(), true);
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

void BM_RejectedLine(benchmark::State& state) {
  BenchLog log;
  for (auto _ : state) benchmark::DoNotOptimize(LogTrace(kLine));
}
BENCHMARK(BM_RejectedLine);

}  // namespace
}  // namespace grevik
