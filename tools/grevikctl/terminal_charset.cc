#include "terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <stdexcept>

namespace {

constexpr std::string_view kWire = "CP1251";

// One conversion; at a character the target lacks, on_bad is told where it stands and
// returns how many bytes to skip, after it may have appended a stand-in.
template <typename OnBad>
std::string Convert(const std::string& to, const std::string& from, std::string_view text,
                    OnBad on_bad) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("no charset " + to);
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char buffer[256];
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t done = iconv(cd, &in, &in_left, &dst, &dst_left);
    const int error = errno;
    out.append(buffer, dst);
    if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
    try {
      const size_t skip = on_bad(std::string_view(in, in_left), &out);
      in += skip;
      in_left -= skip;
    } catch (...) {
      iconv_close(cd);
      throw;
    }
  }
  iconv_close(cd);
  return out;
}

// The length of the character at the start of text, as far as a message needs it: a whole
// UTF-8 sequence, otherwise one byte.
size_t CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(n, text.size());
}

std::string LocaleCharset() {
  std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  if (codeset == "ANSI_X3.4-1968" || codeset.empty()) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    return "UTF-8";
  }
  return codeset;
}

}  // namespace

TerminalCharset::TerminalCharset(std::string name) : name_(std::move(name)) {
  // Always: line editing follows LC_CTYPE.
  const std::string locale_charset = LocaleCharset();
  if (name_.empty()) name_ = locale_charset;
  iconv_t cd = iconv_open(name_.c_str(), std::string(kWire).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::invalid_argument("unknown charset " + name_ + " (iconv -l lists them)");
  }
  iconv_close(cd);
}

std::string TerminalCharset::ToTerminal(std::string_view cp1251) const {
  return Convert(name_, std::string(kWire), cp1251, [](std::string_view, std::string* out) {
    *out += '?';
    return size_t{1};  // Windows-1251 is one byte a character
  });
}

std::string TerminalCharset::ToWire(std::string_view typed) const {
  return Convert(
      std::string(kWire), name_, typed, [&](std::string_view rest, std::string*) -> size_t {
        const std::string character(rest.substr(0, CharLength(rest)));
        throw std::invalid_argument("\"" + character + "\" has no form in Windows-1251, the " +
                                    "server's code page (read as " + name_ + ")");
      });
}
