// SafeFormat: the Delphi Format rules behind every log line and reply text, returning the
// pattern unchanged when there are no arguments or the arguments do not fit it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace grevik {

// One argument of SafeFormat: an integer, a floating value, a text or a pointer.
class FormatArg {
 public:
  enum class Kind { kInteger, kFloat, kText, kPointer };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                             !std::is_same_v<T, char>,
                                         int> = 0>
  FormatArg(T v) : kind_(Kind::kInteger), integer_(static_cast<int64_t>(v)) {}
  FormatArg(double v) : kind_(Kind::kFloat), float_(v) {}
  FormatArg(std::string_view v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const std::string& v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const char* v) : kind_(Kind::kText), text_(v) {}
  FormatArg(const void* v) : kind_(Kind::kPointer), pointer_(v) {}

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double floating() const { return float_; }
  std::string_view text() const { return text_; }
  const void* pointer() const { return pointer_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double float_ = 0;
  std::string_view text_;
  const void* pointer_ = nullptr;
};

std::string SafeFormat(std::string_view pattern, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string SafeFormat(std::string_view pattern, const Args&... args) {
  return SafeFormat(pattern, {FormatArg(args)...});
}

// The number and date conventions of every formatting call.
struct FormatSettings {
  char decimal_separator = '.';
  char date_separator = '.';
  std::string thousand_separator = "\xA0";  // no-break space in Windows-1251
  char list_separator = ';';
  std::string currency_text;
  std::string short_date_format = "dd.mm.yyyy";
  std::string long_time_format = "h:nn:ss";
};
const FormatSettings& FormatConventions();

// "True" or "False", the way log lines write a Boolean.
inline const char* BoolText(bool value) {
  return value ? "True" : "False";
}

}  // namespace grevik
