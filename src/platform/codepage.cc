/*
 * Turns Windows-1251 bytes into UTF-8 by table lookup; the upper half is built once, on first use,
 * by the platform's converter.
 */
#include "platform/codepage.h"

#include <array>

#include "platform/codepage_table.h"

namespace grevik {

std::string_view Utf8OfCp1251Char(unsigned char c) {
  static const std::array<std::string, 128> upper = Cp1251UpperHalfUtf8();
  static const std::array<char, 128> lower = [] {
    std::array<char, 128> bytes;
    for (int i = 0; i < 128; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
  }();
  // The view points into static tables, so it outlives the call; byte 0xC0 reads upper[0x40].
  return c < 0x80 ? std::string_view(&lower[c], 1) : std::string_view(upper[c - 0x80]);
}

std::string Utf8OfCp1251(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size());
  for (char c : cp1251) out += Utf8OfCp1251Char(static_cast<unsigned char>(c));
  return out;
}

}  // namespace grevik
