// The integer and floating value forms of parameter texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "support/param_text.h"

namespace grevik {
namespace {

// A double keeps any decimal number of up to 15 significant digits, and rounding to that many
// hides binary noise: 0.1 + 0.2 is written as "0.3".
constexpr int kFloatDigits = 15;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view s, size_t i) {
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i;
}

// Rough decimal exponent of a well-formed unsigned number, enough to tell an underflow from
// an overflow.
long long MagnitudeOf(std::string_view number) {
  const size_t e = std::min(number.find_first_of("eE"), number.size());
  const std::string_view mantissa = number.substr(0, e);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = std::min(mantissa.find_first_of("123456789"), mantissa.size());
  // Distance from the first non-zero digit to the point: 3 for "123.4", -3 for "0.001".
  long long magnitude = static_cast<long long>(point) - static_cast<long long>(first);
  long long exponent = 0;
  size_t j = e + 1;
  const bool negative = j < number.size() && number[j] == '-';
  if (j < number.size() && (number[j] == '-' || number[j] == '+')) ++j;
  // The cap lies far beyond the exponents a double can have, and it keeps a very long exponent
  // from overflowing the sum.
  for (; j < number.size(); ++j) exponent = std::min(exponent * 10 + (number[j] - '0'), 100000LL);
  return magnitude + (negative ? -exponent : exponent);
}

}  // namespace

// Leading spaces are skipped, but a trailing one fails as a bad digit. *out is written only on
// success.
bool ReadInteger(std::string_view s, int32_t* out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects empty text as well as a sign or prefix with no digits after it.
  if (i == s.size()) return false;
  // Hexadecimal takes all 32 bits ("$FFFFFFFF" is -1), as StrToInt does.
  const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int digit = hex ? HexDigit(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Testing after each digit keeps value below 2^36, so input of any length can't overflow 64
    // bits, and leading zeros do no harm.
    if (value > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negating as unsigned avoids signed overflow: "-2147483648" has the bits 0x80000000, which stay
  // the same. "-$1" gives -1.
  if (negative) bits = 0u - bits;
  *out = static_cast<int32_t>(bits);
  return true;
}

bool ReadFloat(std::string_view s, double* out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  std::string number(s);
  for (char& c : number) {
    if (c == ',') c = '.';
  }
  // Well-formedness is checked here: from_chars would also take "inf", "nan" and a prefix.
  size_t i = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) ++i;
  const size_t mantissa = i;
  i = SkipDigits(number, i);
  size_t digits = i - mantissa;
  if (i < number.size() && number[i] == '.') {
    const size_t fraction = i + 1;
    i = SkipDigits(number, fraction);
    digits += i - fraction;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" fail.
  if (digits == 0) return false;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    size_t j = i + 1;
    if (j < number.size() && (number[j] == '-' || number[j] == '+')) ++j;
    i = SkipDigits(number, j);
    // An exponent mark needs digits, so "1e" and "1e+" fail.
    if (i == j) return false;
  }
  if (i != number.size()) return false;
  // from_chars takes no leading "+", so the sign is left out here and applied to the result.
  const std::string_view unsigned_part = std::string_view(number).substr(mantissa);
  double value = 0;
  const auto result =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars reports both ends of the range with the same code. "1e999" has magnitude 1000 and
    // fails; "1e-999" has -998 and becomes zero.
    if (MagnitudeOf(unsigned_part) > 0) return false;
    value = 0;  // too small for a double: zero, as the old readers gave
  } else if (result.ec != std::errc()) {
    return false;
  }
  *out = negative ? -value : value;
  return true;
}

std::string FloatText(double value) {
  // ReadFloat accepts neither this word nor the infinities, so GetFloat falls back to its default
  // for them.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero also compares equal to 0 and loses its sign.
  if (value == 0) return "0";
  // d.dddddddddddddde±x: the value rounded to 15 significant digits.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, kFloatDigits - 1);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  // The "+" of the exponent is stepped over because from_chars rejects it; a "-" is left for it to
  // read.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string out = value < 0 ? "-" : "";
  const int size = static_cast<int>(digits.size());
  // The digits and exponent give three plain layouts: "123" with -3 becomes 0.00123, "12" with 3
  // becomes 1200, and "125" with 1 becomes 12.5.
  if (exponent >= -5 && exponent < kFloatDigits) {
    if (exponent < 0) {
      out.append("0.").append(static_cast<size_t>(-exponent - 1), '0').append(digits);
    } else if (size <= exponent + 1) {
      out.append(digits).append(static_cast<size_t>(exponent + 1 - size), '0');
    } else {
      out.append(digits, 0, exponent + 1).append(".").append(digits, exponent + 1);
    }
    return out;
  }
  // Outside that range the first digit stands before the point: 1.5e20 gives "1.5E20", and a
  // single digit needs no point, as in "1E-6".
  out.push_back(digits[0]);
  if (size > 1) out.append(".").append(digits, 1);
  out.append("E").append(std::to_string(exponent));
  return out;
}

}  // namespace grevik
