// GetText is on the log path (the HTTP state line, every module list of a client): the cost
// of a lookup in the published table, found and not found, and of a language load.
#include <benchmark/benchmark.h>

#include "i18n/default_texts.h"
#include "i18n/res_strings.h"
#include "i18n/text_table.h"

namespace grevik {
namespace {

void BM_GetTextFound(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = GetText(kTextRunning);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_GetTextFound)->ThreadRange(1, 2);

void BM_GetTextMissing(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = GetText(1234567);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_GetTextMissing);

// A load and publication of the built-in texts, as a language change does.
void BM_PublishBuiltInTexts(benchmark::State& state) {
  for (auto _ : state) {
    TResStrings table;
    FillDefaultTexts(table);
    SetBasicTexts(table);
    PublishTexts(table);
  }
}
BENCHMARK(BM_PublishBuiltInTexts)->Iterations(1000);

}  // namespace
}  // namespace grevik
