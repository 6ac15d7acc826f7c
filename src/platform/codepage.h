// Code page conversion through the C library's iconv.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// UTF-8 to Windows-1251; a character the code page lacks, or a broken UTF-8 sequence,
// becomes "?".
std::string Cp1251OfUtf8(std::string_view utf8);

// Windows-1251 to UTF-8; the one byte the code page leaves undefined (0x98) becomes "?".
std::string Utf8OfCp1251(std::string_view cp1251);

}  // namespace grevik
