// The "|" lists inside parameter texts, and placeholder expansion, from untrusted bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "support/param_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  FuzzedDataProvider input(data, size);
  const std::string key = input.ConsumeRandomLengthString(32);
  const std::string item = input.ConsumeRandomLengthString(64);
  // The range takes in negative positions, zero and positions past the end of short lists.
  const int n = input.ConsumeIntegralInRange(-2, 64);
  const char delimiter = input.ConsumeIntegral<char>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  ListCount(text);
  ListItem(text, n, "d");
  ListAppend(text, item);
  ListAppend(text, static_cast<int64_t>(n));
  // The two lookups below read the text in which the item was just added under the key, so they do
  // not depend on random bytes happening to contain that key.
  const std::string appended = AppendToList(text, key, item);
  ListItemOf(appended, key, n);
  ListIntOf(appended, key, n, -1);
  ExpandPlaceholders(text, item, delimiter);
  // The same call with the roles swapped, so both the long remainder and the short item serve as
  // the pattern.
  ExpandPlaceholders(item, text, delimiter);
  AddIfAbsent(text, key, item);
  MergeDefaults(text, item);
  SetStr(text, key, item);
  return 0;
}
