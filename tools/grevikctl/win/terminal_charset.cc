/*
 * Converts between Windows-1251 and the terminal's code page by way of UTF-16, one character at a
 * time. The constructor throws unless CodePageOf knows the name, so the conversions can look the
 * page up again without checking it. Narrow only reports a character that has no form: ToTerminal
 * then writes "?", while ToWire throws.
 */
#include "../terminal_charset.h"

#include <windows.h>

#include <cctype>
#include <stdexcept>

namespace {

constexpr UINT kWire = 1251;

// "UTF-8", "CP866", "windows-1251", "IBM866" or a bare number: the Windows code page.
UINT CodePageOf(const std::string& name) {
  std::string upper;
  for (char c : name) {
    if (c != '-' && c != '_')
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (upper == "UTF8") return CP_UTF8;
  // "windows-1251" has become "WINDOWS1251" by now and leaves "1251"; a bare number passes through
  // unchanged.
  for (const char* prefix : {"CP", "WINDOWS", "IBM"}) {
    if (upper.starts_with(prefix)) upper.erase(0, std::string(prefix).size());
  }
  // 0 stands for an unknown name.
  if (upper.empty() || upper.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long page = std::stoul(upper);
  return page <= 65535 && IsValidCodePage(static_cast<UINT>(page)) ? static_cast<UINT>(page) : 0;
}

std::wstring Wide(UINT page, std::string_view text, DWORD flags) {
  // MultiByteToWideChar fails on a length of 0, so without this an empty text would be reported as
  // invalid.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures; the second fills a string of exactly that size.
  const int n = MultiByteToWideChar(page, flags, text.data(), size, nullptr, 0);
  if (n <= 0) throw std::invalid_argument("text not valid in code page " + std::to_string(page));
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, flags, text.data(), size, out.data(), n);
  return out;
}

// One character (a surrogate pair counts as one) in the code page; false when it has no form.
bool Narrow(UINT page, std::wstring_view character, std::string* out) {
  char buffer[8];
  BOOL used_default = FALSE;
  // UTF-8 has a form for every character and takes no default-character question.
  BOOL* ask = page == CP_UTF8 ? nullptr : &used_default;
  // Without WC_NO_BEST_FIT_CHARS Windows may put a similar character in place of a missing one and
  // not report it through used_default.
  const int n =
      WideCharToMultiByte(page, page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, character.data(),
                          static_cast<int>(character.size()), buffer, sizeof buffer, nullptr, ask);
  if (n <= 0 || used_default) return false;
  out->append(buffer, static_cast<size_t>(n));
  return true;
}

// A high surrogate at the very end has no partner and counts as one unit, which keeps the caller's
// substr and step within the text.
size_t CharLength(std::wstring_view text, size_t at) {
  return IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() ? 2 : 1;
}

}  // namespace

TerminalCharset::TerminalCharset(std::string name) : name_(std::move(name)) {
  if (name_.empty()) {
    // Without a console this returns 0, and Windows-1251 is used.
    const UINT page = GetConsoleOutputCP();
    name_ = page == CP_UTF8 ? "UTF-8" : page == 0 ? "CP1251" : "CP" + std::to_string(page);
  }
  if (CodePageOf(name_) == 0) {
    throw std::invalid_argument("unknown charset " + name_ + " (a code page such as CP866)");
  }
}

std::string TerminalCharset::ToTerminal(std::string_view cp1251) const {
  const UINT page = CodePageOf(name_);
  const std::wstring text = Wide(kWire, cp1251, 0);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = CharLength(text, at);
    if (!Narrow(page, std::wstring_view(text).substr(at, length), &out)) out += '?';
    at += length;
  }
  return out;
}

std::string TerminalCharset::ToWire(std::string_view typed) const {
  const UINT page = CodePageOf(name_);
  // The flag makes malformed input fail inside Wide; without it bad bytes would be replaced or
  // dropped silently.
  const std::wstring text = Wide(page, typed, MB_ERR_INVALID_CHARS);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = CharLength(text, at);
    const std::wstring_view character = std::wstring_view(text).substr(at, length);
    if (!Narrow(kWire, character, &out)) {
      std::string shown;
      Narrow(page, character, &shown);
      throw std::invalid_argument("\"" + shown + "\" has no form in Windows-1251, the " +
                                  "server's code page (read as " + name_ + ")");
    }
    at += length;
  }
  return out;
}
