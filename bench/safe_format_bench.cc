// SafeFormat formats every log line: the cost of a typical one.
#include <benchmark/benchmark.h>

#include "support/safe_format.h"

namespace grevik {
namespace {

// The line has a number that changes each round, three fixed numbers and a boolean's text.
void BM_TypicalLogLine(benchmark::State& state) {
  int ref = 1;
  for (auto _ : state) {
    // ref goes up by one each round, so the first number's text differs from round to round and
    // grows longer in long runs.
    std::string line =
        SafeFormat("PARAMETERS(IN): REF1=%d; REF2=%d; SCHEMA=%d; ITEMID=%d; CanUpdate=%s", ref++,
                   20417, 3, 1234567, BoolText(true));
    // Nothing else reads the line, so without this the compiler could drop the work being
    // measured.
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_TypicalLogLine);

void BM_TextsOnly(benchmark::State& state) {
  const std::string host = "192.168.1.17";
  for (auto _ : state) {
    std::string line =
        SafeFormat(">>>>> START : CheckThread AThread: Host=%s, Port=%d, NeedLock=%s", host, 51234,
                   BoolText(false));
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_TextsOnly);

void BM_Floats(benchmark::State& state) {
  double value = 1234.5678;
  for (auto _ : state) {
    // value * 1000 is 1234567.8, so this argument has seven digits before the point against four
    // in the first.
    std::string line = SafeFormat("idle %.3f s, total %n, ratio %g", value, value * 1000, 0.25);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_Floats);

void BM_NoArguments(benchmark::State& state) {
  for (auto _ : state) {
    // The pattern has no placeholder and the argument list is empty, which leaves the cost of a
    // call that converts nothing.
    std::string line = SafeFormat("Server starting OK ...", {});
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_NoArguments);

}  // namespace
}  // namespace grevik
