#include "support/safe_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace grevik {
namespace {

// Wider fields or longer precisions than this are taken as a broken pattern.
constexpr int kMaxField = 65535;

struct Placeholder {
  bool left = false;
  int width = 0;
  int precision = -1;  // -1: not given
  char type = 0;       // upper-case letter
};

// Appends prefix, zeros and body as one field padded with blanks to the placeholder's width.
void AppendField(std::string* out, const Placeholder& ph, std::string_view prefix, size_t zeros,
                 std::string_view body) {
  size_t length = prefix.size() + zeros + body.size();
  size_t pad = static_cast<size_t>(ph.width) > length ? ph.width - length : 0;
  if (!ph.left) out->append(pad, ' ');
  out->append(prefix);
  out->append(zeros, '0');
  out->append(body);
  if (ph.left) out->append(pad, ' ');
}

// Digits of the value, padded with zeros to the precision.
void AppendDigits(std::string* out, const Placeholder& ph, std::string_view sign,
                  std::string_view digits) {
  size_t zeros = ph.precision > 0 && static_cast<size_t>(ph.precision) > digits.size()
                     ? ph.precision - digits.size()
                     : 0;
  AppendField(out, ph, sign, zeros, digits);
}

std::string_view HexDigits(uint64_t value, char* buffer, size_t size, size_t min_digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* end = buffer + size;
  char* p = end;
  do {
    *--p = kHex[value & 15];
    value >>= 4;
  } while (value != 0);
  while (static_cast<size_t>(end - p) < min_digits) *--p = '0';
  return std::string_view(p, end - p);
}

// A negative that fits 32 bits reads as its unsigned 32-bit value, as on the 32-bit original.
uint64_t AsUnsigned(int64_t value) {
  if (value < 0 && value >= INT32_MIN) return static_cast<uint32_t>(value);
  return static_cast<uint64_t>(value);
}

void AppendInteger(std::string* out, const Placeholder& ph, int64_t value) {
  char buffer[24];
  if (ph.type == 'X') {
    AppendDigits(out, ph, {}, HexDigits(AsUnsigned(value), buffer, sizeof buffer, 1));
    return;
  }
  bool negative = ph.type == 'D' && value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : AsUnsigned(value);
  char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  AppendDigits(out, ph, negative ? "-" : "", std::string_view(buffer, end - buffer));
}

// A non-negative value the way Delphi's conversion sees it: 18 significant digits, the value
// being 0.d1d2d3... x 10^point. Rounding to fewer digits is decimal and half up, as there.
struct Decimal {
  char digits[18];
  int count = 0;  // significant digits kept, trailing zeros dropped; 0 for zero
  int point = 0;

  char Digit(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }

  void DropTrailingZeros() {
    while (count > 0 && digits[count - 1] == '0') --count;
    if (count == 0) point = 0;
  }

  void RoundTo(int keep) {
    if (keep >= count) return;
    bool up = keep >= 0 && digits[keep] >= '5';
    count = std::max(keep, 0);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') --i;
      if (i < 0) {
        digits[0] = '1';
        count = 1;
        ++point;
      } else {
        ++digits[i];
        count = i + 1;
      }
    }
    DropTrailingZeros();
  }
};

Decimal ToDecimal(double magnitude) {
  char text[32];  // "d.ddddddddddddddddde+XXX"
  char* end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 17).ptr;
  Decimal d;
  d.digits[0] = text[0];
  std::memcpy(d.digits + 1, text + 2, 17);
  const char* e = text + 19;
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
  d.count = 18;
  d.point = exponent + 1;
  d.DropTrailingZeros();
  return d;
}

// Appends characters to a buffer large enough for any text below.
struct TextBuffer {
  char data[96];
  size_t size = 0;

  void Put(char c) { data[size++] = c; }
  void PutDigits(const Decimal& d, int from, int to) {
    for (int i = from; i < to; ++i) Put(d.Digit(i));
  }
  void PutExponent(int exponent, bool plus) {
    Put('E');
    if (exponent < 0 || plus) Put(exponent < 0 ? '-' : '+');
    char digits[8];
    char* end = std::to_chars(digits, digits + sizeof digits, std::abs(exponent)).ptr;
    for (auto n = end - digits; n < 3; ++n) Put('0');
    for (char* p = digits; p < end; ++p) Put(*p);
  }
  std::string_view View() const { return std::string_view(data, size); }
};

// "ddd.ddd" with the given number of decimals (at most 18 integer digits).
void PutFixed(TextBuffer* out, Decimal d, int decimals) {
  d.RoundTo(d.point + decimals);
  if (d.point <= 0) {
    out->Put('0');
  } else {
    out->PutDigits(d, 0, d.point);
  }
  if (decimals == 0) return;
  out->Put('.');
  out->PutDigits(d, d.point, d.point + decimals);
}

// "d.dddE+ddd" with precision digits in all.
void PutExponent(TextBuffer* out, Decimal d, int precision) {
  d.RoundTo(precision);
  out->Put(d.Digit(0));
  if (precision > 1) {
    out->Put('.');
    out->PutDigits(d, 1, precision);
  }
  out->PutExponent(d.count == 0 ? 0 : d.point - 1, true);
}

// The shortest text of at most precision significant digits: fixed while the value has no
// more integer digits than that and is at least 0.00001, scientific otherwise.
void PutGeneral(TextBuffer* out, Decimal d, int precision) {
  d.RoundTo(precision);
  if (d.count == 0) {
    out->Put('0');
  } else if (d.point <= precision && d.point >= -4) {
    if (d.point <= 0) {
      out->Put('0');
      out->Put('.');
      out->PutDigits(d, d.point, d.count);
    } else {
      out->PutDigits(d, 0, d.point);
      if (d.count > d.point) {
        out->Put('.');
        out->PutDigits(d, d.point, d.count);
      }
    }
  } else {
    out->Put(d.digits[0]);
    if (d.count > 1) {
      out->Put('.');
      out->PutDigits(d, 1, d.count);
    }
    out->PutExponent(d.point - 1, false);
  }
}

// Fixed text with the integer digits grouped by the thousands separator.
void AppendGrouped(std::string* out, std::string_view text, const FormatSettings& fs) {
  size_t digits_end = std::min(text.find('.'), text.size());
  for (size_t i = 0; i < digits_end; ++i) {
    if (i > 0 && (digits_end - i) % 3 == 0) out->append(fs.thousand_separator);
    out->push_back(text[i]);
  }
  if (digits_end < text.size()) {
    out->push_back(fs.decimal_separator);
    out->append(text.substr(digits_end + 1));
  }
}

void AppendFloat(std::string* out, const Placeholder& ph, double value) {
  if (!std::isfinite(value)) {
    AppendField(out, ph, {}, 0, std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF");
    return;
  }
  const FormatSettings& fs = FormatConventions();
  Decimal d = ToDecimal(std::fabs(value));
  TextBuffer text;
  bool grouped = false;
  if (ph.type == 'E') {
    PutExponent(&text, d, ph.precision < 0 ? 15 : std::clamp(ph.precision, 1, 18));
  } else if (ph.type == 'G') {
    PutGeneral(&text, d, ph.precision < 0 ? 15 : std::clamp(ph.precision, 1, 18));
  } else if (d.point > 18) {
    // Fixed notation past 18 integer digits falls back to the general form, as Delphi does.
    PutGeneral(&text, d, 15);
  } else {
    PutFixed(&text, d, ph.precision < 0 ? 2 : std::min(ph.precision, 18));
    grouped = ph.type != 'F';
  }
  // A value that rounds to zero is written without its sign.
  std::string_view body = text.View();
  bool negative = std::signbit(value) && body.find_first_of("123456789") < body.find('E');
  std::string_view sign = negative ? "-" : "";
  if (grouped) {
    std::string number;
    AppendGrouped(&number, body, fs);
    if (ph.type == 'M') number.append(fs.currency_text);
    AppendField(out, ph, sign, 0, number);
    return;
  }
  for (size_t i = 0; i < text.size; ++i) {
    if (text.data[i] == '.') text.data[i] = fs.decimal_separator;
  }
  AppendField(out, ph, sign, 0, body);
}

// Reads decimal digits at *pos; false when there are none or the number is too large.
bool ReadNumber(std::string_view pattern, size_t* pos, int* value) {
  size_t i = *pos;
  int n = 0;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
    n = n * 10 + (pattern[i] - '0');
    if (n > kMaxField) return false;
    ++i;
  }
  if (i == *pos) return false;
  *pos = i;
  *value = n;
  return true;
}

// Parses "[index:][-][width][.precision]type" after a "%"; false when it is malformed.
bool ParsePlaceholder(std::string_view pattern, size_t* pos, Placeholder* ph, int* index) {
  size_t i = *pos;
  int number = 0;
  bool has_number = ReadNumber(pattern, &i, &number);
  if (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') return false;  // too large
  if (has_number && i < pattern.size() && pattern[i] == ':') {
    *index = number;
    ++i;
    has_number = false;
  }
  if (!has_number && i < pattern.size() && pattern[i] == '-') {
    ph->left = true;
    ++i;
  }
  if (!has_number) has_number = ReadNumber(pattern, &i, &number);
  if (has_number) ph->width = number;
  if (i < pattern.size() && pattern[i] == '.') {
    ++i;
    ph->precision = 0;
    ReadNumber(pattern, &i, &ph->precision);
  }
  if (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') return false;  // too large
  if (i >= pattern.size()) return false;
  ph->type = static_cast<char>(pattern[i] & ~0x20);
  *pos = i + 1;
  return true;
}

bool AppendArgument(std::string* out, const Placeholder& ph, const FormatArg& arg) {
  switch (ph.type) {
    case 'D':
    case 'U':
    case 'X':
      if (arg.kind() != FormatArg::Kind::kInteger) return false;
      AppendInteger(out, ph, arg.integer());
      return true;
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M':
      if (arg.kind() != FormatArg::Kind::kFloat) return false;
      AppendFloat(out, ph, arg.floating());
      return true;
    case 'S': {
      if (arg.kind() != FormatArg::Kind::kText) return false;
      std::string_view text = arg.text();
      if (ph.precision >= 0 && text.size() > static_cast<size_t>(ph.precision)) {
        text = text.substr(0, ph.precision);
      }
      AppendField(out, ph, {}, 0, text);
      return true;
    }
    case 'P': {
      if (arg.kind() != FormatArg::Kind::kPointer) return false;
      char buffer[16];
      auto value = reinterpret_cast<uintptr_t>(arg.pointer());
      // Eight digits as on 32 bits; an address beyond that takes all sixteen.
      size_t digits = value > 0xFFFFFFFFu ? 16 : 8;
      AppendField(out, ph, {}, 0, HexDigits(value, buffer, sizeof buffer, digits));
      return true;
    }
    default:
      return false;
  }
}

bool FormatInto(std::string* out, std::string_view pattern, const FormatArg* args, size_t count) {
  out->reserve(pattern.size() + 16 * count);
  size_t next = 0;  // argument of the next placeholder without an index
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t percent = pattern.find('%', pos);
    if (percent == std::string_view::npos) {
      out->append(pattern.substr(pos));
      break;
    }
    out->append(pattern.substr(pos, percent - pos));
    pos = percent + 1;
    if (pos < pattern.size() && pattern[pos] == '%') {
      out->push_back('%');
      ++pos;
      continue;
    }
    Placeholder ph;
    int index = -1;
    if (!ParsePlaceholder(pattern, &pos, &ph, &index)) return false;
    if (index >= 0) next = static_cast<size_t>(index);
    if (next >= count || !AppendArgument(out, ph, args[next])) return false;
    ++next;
  }
  return true;
}

}  // namespace

const FormatSettings& FormatConventions() {
  static const FormatSettings settings;
  return settings;
}

std::string SafeFormat(std::string_view pattern, std::initializer_list<FormatArg> args) {
  if (args.size() == 0) return std::string(pattern);
  std::string out;
  if (!FormatInto(&out, pattern, args.begin(), args.size())) return std::string(pattern);
  return out;
}

}  // namespace grevik
