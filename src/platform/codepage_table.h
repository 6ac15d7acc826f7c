// The one part of UTF-8 conversion that each platform asks of its own converter.
#pragma once

#include <array>
#include <string>

namespace grevik {

// UTF-8 of the Windows-1251 bytes 0x80 to 0xFF; U+FFFD for the unassigned one.
std::array<std::string, 128> Cp1251UpperHalfUtf8();

}  // namespace grevik
