// JsonWriter: builds the UTF-8 JSON bodies of the API controllers in one pass. Texts come in
// as the server keeps them (Windows-1251) and leave as escaped UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace grevik {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(std::string_view name);

  void String(std::string_view cp1251);
  void Int(int64_t value);
  void Double(double value);  // null when not finite
  void Bool(bool value);
  void Null();
  // A local date-time (days since 30.12.1899) as "yyyy-mm-ddThh:nn:ss"; null for 0 and for
  // values outside the years 1 to 9999.
  void DateTime(double value);

  // Key and value in one call.
  template <typename Value>
  void Field(std::string_view name, const Value& value) {
    Key(name);
    Put(value);
  }

  // Room for a body of about that many bytes, so that it is not copied as it grows.
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void Put(std::string_view value) { String(value); }
  void Put(const std::string& value) { String(value); }
  void Put(const char* value) { String(value); }
  void Put(bool value) { Bool(value); }
  void Put(int value) { Int(value); }
  void Put(int64_t value) { Int(value); }
  void Put(uint32_t value) { Int(value); }
  void Put(double value) { Double(value); }

  // A comma before every value but the first of its container.
  void Separate();

  std::string out_;
  std::vector<bool> first_;  // per open container: no value in it yet
  bool after_key_ = false;
};

// text escaped as a JSON string, quotes included (Windows-1251 in, UTF-8 out).
std::string JsonQuoted(std::string_view cp1251);

}  // namespace grevik
