// Settings files from untrusted bytes: both readings, lookups, the settings write, and
// integers.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "support/ini_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace grevik;
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(16);
  const std::string key = input.ConsumeRandomLengthString(16);
  const std::string value = input.ConsumeRandomLengthString(64);
  // Takes all that is left, so it has to come after the three bounded strings; any read placed
  // below it would get no data.
  const std::string text = input.ConsumeRemainingBytesAsString();

  const IniSections profile = ParseProfile(text);
  FindSection(profile, section);
  FindValue(profile, section, key);
  FindValue(ParseWholeFile(text), section, key);
  // The written text is parsed again, so whatever the random section, key and value put into it
  // also has to pass through the parser.
  ParseProfile(IniWithValue(text, section, key, value));
  int integer = 0;
  ParseIniInteger(text, &integer);
  ParseIniInteger(value, &integer);
  return 0;
}
