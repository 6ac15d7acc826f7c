/*
 * Works on Windows-1251 texts byte by byte. Upper-casing and caseless comparison share one table
 * built at compile time, so they don't depend on the process locale. The ASCII variant does
 * without the table, and conversion from UTF-8 is handed to the platform's code page function.
 */
#include "support/ansi.h"

#include <array>

#include "platform/codepage.h"

namespace grevik {
namespace {

// Windows-1251 lower -> upper: Latin, the Russian alphabet and the other Cyrillic letters.
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // These letters lie 32 above their capitals: 0xE0 becomes 0xC0.
  for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // The other letters have no common distance to their capitals: 0xB8 lies 16 above 0xA8, 0xB4
  // lies 15 above 0xA5.
  constexpr unsigned char kPairs[][2] = {
      {0xB8, 0xA8}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
      {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xBA, 0xAA},
      {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}, {0x83, 0x81}, {0x90, 0x80},
  };
  for (const auto& pair : kPairs) t[pair[0]] = pair[1];
  return t;
}

constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

}  // namespace

char AnsiUpperChar(char c) {
  // Where char is signed, bytes from 0x80 would index before the table without the cast.
  return static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
}

std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AnsiUpperChar(c);
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
  }
  return true;
}

std::string AsciiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string Cp1251FromUtf8(std::string_view utf8) {
  return Cp1251OfUtf8(utf8);
}

std::string Trim(std::string_view s) {
  // Without the cast, Cyrillic bytes could be negative and be trimmed as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

}  // namespace grevik
