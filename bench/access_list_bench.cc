// The access check against lists of 10 to 1,000,000 entries (computer names, addresses and
// address patterns, none covering the client): the index makes it cost the same at every
// length. Reading the list is timed as well; it runs off the command thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "protocol/access_lists.h"

namespace grevik {
namespace {

std::string ListFile(int64_t entries) {
  std::string path = "/tmp/grevik_access_bench_" + std::to_string(getpid()) + ".ini";
  std::ofstream out(path, std::ios::binary);
  out << "[PellaroWhiteList]\r\nRECEPTION-1=1\r\n[PellaroBlackList]\r\n";
  for (int64_t n = 0; n < entries; ++n) {
    switch (n % 4) {
      case 0:
      case 1:
        out << "WS-" << n << "=1\r\n";
        break;
      case 2:
        out << "10." << (n >> 16 & 255) << "." << (n >> 8 & 255) << "." << ((n & 255) | 1)
            << "=1\r\n";
        break;
      default:
        out << "172." << (16 + (n >> 16 & 15)) << "." << (n >> 8 & 255) << ".0=1\r\n";
    }
  }
  return path;
}

void BM_AccessCheck(benchmark::State& state) {
  const std::string path = ListFile(state.range(0));
  const auto lists = LoadAccessLists(path);
  std::remove(path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(IsAddressBlackListed("192.168.5.20", "RECEPTION-7", *lists));
  }
}
BENCHMARK(BM_AccessCheck)->ArgName("entries")->Arg(10)->Arg(10000)->Arg(1000000);

void BM_AccessListRead(benchmark::State& state) {
  const std::string path = ListFile(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(LoadAccessLists(path));
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AccessListRead)->ArgName("entries")->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grevik
