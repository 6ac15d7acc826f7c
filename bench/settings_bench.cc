// The access lists read two sections before every command: a read of an unchanged file must
// cost a stat and a lookup, not a parse. For a few seconds after an edit the cache also
// compares the file's text, as a second edit within the same clock tick could keep its stamp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/settings.h"

namespace grevik {
namespace {

std::string SampleFile(bool settled) {
  std::string path = "/tmp/grevik_settings_bench_" + std::to_string(getpid()) + ".ini";
  std::ofstream out(path, std::ios::binary);
  out << "[SERVER]\r\nTCPHost=127.0.0.1\r\nTCPPort=7799\r\n[LOG]\r\nname=LOG/grevik.log\r\n";
  for (int i = 0; i < 40; ++i)
    out << "; comment line " << i << "\r\nkey" << i << "=" << i << "\r\n";
  out << "[PellaroWhiteList]\r\nRECEPTION-1=1\r\n192.168.1.0=0\r\n";
  out << "[PellaroBlackList]\r\nRECEPTION-2=1\r\n10.0.0.0=1\r\nBAR-PC=0\r\n";
  out.close();
  if (settled) sleep(4);
  return path;
}

void BM_AccessListSections(benchmark::State& state) {
  const std::string path = SampleFile(state.range(0) == 1);
  for (auto _ : state) {
    auto white = ReadIniSection("PellaroWhiteList", path);
    auto black = ReadIniSection("PellaroBlackList", path);
    benchmark::DoNotOptimize(white);
    benchmark::DoNotOptimize(black);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_AccessListSections)->ArgName("settled")->Arg(1)->Arg(0);

void BM_ReadIniInteger(benchmark::State& state) {
  const std::string path = SampleFile(true);
  for (auto _ : state) benchmark::DoNotOptimize(ReadIniInteger("LOG", "key39", 0, path));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadIniInteger);

}  // namespace
}  // namespace grevik
