#include "platform/codepage.h"

#include <windows.h>

#include <array>

#include "platform/codepage_table.h"

namespace grevik {
namespace {

constexpr UINT kCp1251 = 1251;
// The one byte that Windows-1251 leaves unassigned.
constexpr unsigned char kUnassigned = 0x98;

std::string Utf8OfWide(const wchar_t* text, int size) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

// UTF-8 of the bytes 0x80 to 0xFF, asked of the system once.
std::array<std::string, 128> Cp1251UpperHalfUtf8() {
  std::array<std::string, 128> table;
  for (int i = 0; i < 128; ++i) {
    const char byte = static_cast<char>(0x80 + i);
    wchar_t wide;
    bool ok = 0x80 + i != kUnassigned &&
              MultiByteToWideChar(kCp1251, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) == 1;
    table[i] = ok ? Utf8OfWide(&wide, 1) : std::string("\xEF\xBF\xBD");
  }
  return table;
}

std::string Cp1251OfUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  const int size = static_cast<int>(utf8.size());
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  // A character beyond the 16-bit plane is one character of the text: one "?".
  std::wstring chars;
  chars.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                      wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    chars += pair ? L'?' : wide[i];
    i += pair ? 1 : 0;
  }
  const int count = static_cast<int>(chars.size());
  // No best fit: a character the code page lacks becomes "?", never a look-alike.
  int m = WideCharToMultiByte(kCp1251, WC_NO_BEST_FIT_CHARS, chars.data(), count, nullptr, 0, "?",
                              nullptr);
  std::string out(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(kCp1251, WC_NO_BEST_FIT_CHARS, chars.data(), count, out.data(), m, "?",
                      nullptr);
  return out;
}

}  // namespace grevik
