/*
 * Turns settings lines into reply headers: ResponseHeadersOf splits each line at its first "=",
 * trims both sides and keeps the pair only when IsHttpToken and IsHeaderValueText accept them. The
 * value check rules out CR and LF, so a value cannot end its header line and begin another.
 * Skipped lines are counted and reported once after the loop, not one by one.
 */
#include "http/response_headers.h"

#include <algorithm>

#include "log/log.h"
#include "support/ansi.h"
#include "support/param_text.h"
#include "support/safe_format.h"

namespace grevik {

bool IsHttpToken(std::string_view name) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  const auto token_char = [kSymbols](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSymbols.find(c) != std::string_view::npos;
  };
  return !name.empty() && std::all_of(name.begin(), name.end(), token_char);
}

bool IsHeaderValueText(std::string_view value) {
  // The cast matters where char is signed: Windows-1251 letters would be negative and fail as
  // below 32.
  return std::none_of(value.begin(), value.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32 || c == '\x7f'; });
}

HeaderList ResponseHeadersOf(const std::vector<std::string>& lines) {
  HeaderList headers;
  int skipped = 0;
  const std::string* first_skipped = nullptr;
  for (const std::string& line : lines) {
    const size_t equals = line.find('=');
    // "X-A = b=c" gives "X-A" and "b=c". Without "=" the name takes the whole line, and the value
    // stays empty because npos + 1 would wrap to 0.
    std::string name = Trim(std::string_view(line).substr(0, equals));
    std::string value = equals == std::string::npos
                            ? std::string()
                            : Trim(std::string_view(line).substr(equals + 1));
    if (equals == std::string::npos || !IsHttpToken(name) || !IsHeaderValueText(value)) {
      if (skipped++ == 0) first_skipped = &line;
      continue;
    }
    headers.emplace_back(std::move(name), std::move(value));
  }
  if (skipped > 0 && LogWants(kLogError)) {
    constexpr size_t kShown = 80;
    LogError(
        SafeFormat("ResponseHeaders: %d line(s) skipped, not a header a client can read; "
                   "first: %s",
                   skipped, EscapeControlChars(first_skipped->substr(0, kShown))));
  }
  return headers;
}

}  // namespace grevik
