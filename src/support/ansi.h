// Windows-1251 texts: upper-casing by the ANSI rules and conversion of UTF-8 source texts.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// Latin and Cyrillic letters raised by the Windows-1251 table.
std::string AnsiUpperCase(std::string_view s);
char AnsiUpperChar(char c);
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII a..z only.
std::string AsciiUpperCase(std::string_view s);

// Converts a UTF-8 text (as written in the source) to Windows-1251.
std::string Cp1251FromUtf8(std::string_view utf8);

std::string Trim(std::string_view s);  // blanks and control characters at both ends

}  // namespace grevik
