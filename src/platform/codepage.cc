#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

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

// Converts text with iconv; where a character does not convert, skip(p, left) bytes of the
// input become one "?". capacity bounds the output.
template <typename Skip>
std::string Recode(const char* to, const char* from, std::string_view text, size_t capacity,
                   Skip skip) {
  std::string out;
  // An iconv descriptor keeps state, so each call gets its own: no sharing between threads.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  out.resize(capacity);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &dst_left) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    size_t n = skip(in, in_left);
    in += n;
    in_left -= n;
    *dst++ = '?';
    --dst_left;
  }
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

}  // namespace

std::string Cp1251OfUtf8(std::string_view utf8) {
  // Never longer than its UTF-8 source.
  return Recode("CP1251", "UTF-8", utf8, utf8.size(), SkipLength);
}

std::string Utf8OfCp1251(std::string_view cp1251) {
  // Every character takes at most three UTF-8 bytes; the one undefined byte is skipped alone.
  return Recode("UTF-8", "CP1251", cp1251, cp1251.size() * 3,
                [](const char*, size_t) { return size_t{1}; });
}

}  // namespace grevik
