// Dotted IPv4 text as the C library's inet_addr reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace grevik {

using IPv4Octets = std::array<uint8_t, 4>;

// Classic inet_addr rules: shortened forms (10.5) and octal or hexadecimal parts are read.
// False for text that does not parse, the empty text and 255.255.255.255, which inet_addr
// cannot tell from an error. *octets gets the address leftmost octet first.
bool ParseIPv4(const std::string& text, IPv4Octets* octets);

}  // namespace grevik
