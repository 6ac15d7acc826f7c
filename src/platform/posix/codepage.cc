#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "platform/codepage_table.h"

namespace grevik {
namespace {

// Bytes to skip at a character iconv refused: its whole UTF-8 sequence when well formed,
// else the one stray byte, so that the text after it survives.
size_t SkipLength(const char* p, size_t left) {
  unsigned char lead = static_cast<unsigned char>(*p);
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xF8 || n > left) return 1;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

// UTF-8 of the bytes 0x80 to 0xFF, asked of iconv once.
std::array<std::string, 128> Cp1251UpperHalfUtf8() {
  std::array<std::string, 128> table;
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  for (int i = 0; i < 128; ++i) {
    char byte = static_cast<char>(0x80 + i);
    char out[8];
    char* in = &byte;
    size_t in_left = 1;
    char* dst = out;
    size_t dst_left = sizeof out;
    bool ok = cd != reinterpret_cast<iconv_t>(-1) &&
              iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<size_t>(-1);
    table[i] = ok ? std::string(out, dst) : std::string("\xEF\xBF\xBD");
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

std::string Cp1251OfUtf8(std::string_view utf8) {
  std::string out;
  // An iconv descriptor keeps state, so each call gets its own: no sharing between threads.
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(utf8.size());  // never longer than its UTF-8 source
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    size_t skip = SkipLength(in, in_left);
    in += skip;
    in_left -= skip;
    *dst++ = '?';
    --dst_left;
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace grevik
