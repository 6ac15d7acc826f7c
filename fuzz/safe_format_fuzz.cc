// SafeFormat with any pattern and any mix of arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "support/safe_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(128);
  std::vector<std::string> texts;  // kept alive: the arguments only view them
  texts.reserve(4);
  const int64_t integer = input.ConsumeIntegral<int64_t>();
  const double floating = input.ConsumeFloatingPoint<double>();
  for (int i = 0; i < 4; ++i) texts.push_back(input.ConsumeRandomLengthString(32));
  // The address is a random number that refers to no object here, so it is good for printing as a
  // value but not for reading through.
  const void* pointer = reinterpret_cast<const void*>(input.ConsumeIntegral<uintptr_t>());

  // The pattern is drawn independently of the arguments, so placeholders often disagree with them
  // in number and type, which is the case of interest here.
  switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
      SafeFormat(pattern, {});
      break;
    case 1:
      SafeFormat(pattern, integer, texts[0]);
      break;
    case 2:
      SafeFormat(pattern, floating, integer, texts[0]);
      break;
    case 3:
      SafeFormat(pattern, texts[0], texts[1], texts[2], texts[3]);
      break;
    default:
      // The cast keeps the low 32 bits, so 4294967297 is passed as 1, and the narrower integer
      // type is covered beside the 64-bit one.
      SafeFormat(pattern, pointer, integer, floating, texts[0], static_cast<int32_t>(integer));
      break;
  }
  return 0;
}
