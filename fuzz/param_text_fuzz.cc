// Parameter texts from untrusted bytes: decoding, the getters and the pair walk, and the
// promise that decoding undoes encoding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "support/param_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  FuzzedDataProvider input(data, size);
  const std::string key = input.ConsumeRandomLengthString(32);
  const int n = input.ConsumeIntegralInRange(-2, 64);
  const std::string text = input.ConsumeRemainingBytesAsString();

  // The round trip is checked from plain text only. Arbitrary bytes need not be something the
  // encoder would write, so the decoding below is run without comparing its result.
  if (ParamDecode(ParamEncode(text)) != text) std::abort();
  ParamDecode(text);
  GetStr(text, key, "x");
  GetInt(text, key, 7);
  GetFloat(text, key, 1.5);
  GetBool(text, key, true);
  GetDate(text, key, 2.0);
  HasKey(text, key);
  size_t begin = 0, end = 0;
  // A value that is found must lie inside the text: begin <= end <= size. An empty value, with
  // begin equal to end, is allowed.
  if (LocateValue(text, key, &begin, &end) && (begin > end || end > text.size())) std::abort();
  std::string pair_key, pair_value;
  PairAt(text, n, &pair_key, &pair_value);
  int32_t integer = 0;
  ReadInteger(text, &integer);
  double floating = 0;
  // Only numbers that ReadFloat accepted are turned back into text.
  if (ReadFloat(text, &floating)) FloatText(floating);
  return 0;
}
