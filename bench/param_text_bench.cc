// The parameter-text codec runs on every command: reading and writing one pair of a typical
// request, and decoding a long escaped value.
#include <benchmark/benchmark.h>

#include <string>

#include "support/param_text.h"

namespace grevik {
namespace {

// Twenty pairs, the size of a HELO request or a client description.
std::string TwentyPairs() {
  std::string text;
  for (int i = 1; i <= 20; ++i) {
    text = SetStr(text, "KEY" + std::to_string(i), "value number " + std::to_string(i) + " a&b");
  }
  return text;
}

std::string KeyOf(int n) {
  return "key" + std::to_string(n);
}

void BM_GetStr(benchmark::State& state) {
  const std::string text = TwentyPairs();
  const std::string key = KeyOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GetStr(text, key));
}
BENCHMARK(BM_GetStr)->Arg(1)->Arg(10)->Arg(20);

void BM_GetInt(benchmark::State& state) {
  const std::string text = SetInt(TwentyPairs(), "RID", 123456);
  for (auto _ : state) benchmark::DoNotOptimize(GetInt(text, "rid", 0));
}
BENCHMARK(BM_GetInt);

void BM_SetStr(benchmark::State& state) {
  const std::string text = TwentyPairs();
  const std::string key = state.range(0) > 20 ? "NEWKEY" : KeyOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(SetStr(text, key, "new value"));
}
BENCHMARK(BM_SetStr)->Arg(10)->Arg(21);

void BM_ParamDecode1KiB(benchmark::State& state) {
  std::string value;
  while (value.size() < 1024) value += "Room 12/A14, guest Ivanov//Petrov#13;#10;";
  value.resize(1024);
  for (auto _ : state) benchmark::DoNotOptimize(ParamDecode(value));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_ParamDecode1KiB);

}  // namespace
}  // namespace grevik
