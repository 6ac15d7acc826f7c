// PairWriter: adds pairs to a parameter text as the Set functions of param_text.h would add
// new keys, so that one function can write a record's pairs into a plain parameter text or
// into the list form of a reply. The keys written into one text must differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/date_time.h"
#include "support/param_text.h"

namespace grevik {

class PairWriter {
 public:
  virtual ~PairWriter() = default;
  virtual void Str(std::string_view key, std::string_view value) = 0;

  void Int(std::string_view key, int64_t value) { Str(key, std::to_string(value)); }
  void Float(std::string_view key, double value) { Str(key, FloatText(value)); }
  void Bool(std::string_view key, bool value) { Str(key, value ? "1" : "0"); }
  void DateTime(std::string_view key, TDateTime value) { Str(key, FormatCompactDateTime(value)); }
};

// Writes the pairs into a plain parameter text.
class ParamTextWriter : public PairWriter {
 public:
  void Str(std::string_view key, std::string_view value) override {
    AppendNewPair(&text_, key, value);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace grevik
