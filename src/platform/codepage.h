// Code page conversion through the C library's iconv.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// UTF-8 to Windows-1251; a character the code page lacks, or a broken UTF-8 sequence,
// becomes "?".
std::string Cp1251OfUtf8(std::string_view utf8);

// The UTF-8 form of one Windows-1251 byte (the byte itself below 0x80; U+FFFD for the one
// unassigned byte). Built once; safe from any thread.
std::string_view Utf8OfCp1251Char(unsigned char c);

// Windows-1251 to UTF-8.
std::string Utf8OfCp1251(std::string_view cp1251);

}  // namespace grevik
