// Command lines as a peer may send them: opening any bytes under a key, and sealing then
// opening giving back the text (up to its first zero byte).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "protocol/sealing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  FuzzedDataProvider input(data, size);
  const std::string key = input.ConsumeBool() ? "PELLARO" : input.ConsumeRandomLengthString(16);
  const std::string line = input.ConsumeRemainingBytesAsString();

  OpenCommandLine(line, key);
  const std::string text = line.substr(0, line.find('\0'));
  if (OpenCommandLine(SealReply(text, key), key) != text) std::abort();
  return 0;
}
