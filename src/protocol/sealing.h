// Sealed texts: checksum byte, text, zero padding to 8, DES-ECB, hexadecimal.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

// The key of enciphered command lines ("PELLARO" unless the settings name another).
const std::string& CommandKey();
// Called once at start-up, before any connection is served.
void SetCommandKey(const std::string& key);

// Opens a hexadecimal line under the key text: the bytes after the checksum up to the first
// zero byte. Reading stops at the first non-hex pair; no hex gives the empty text.
std::string OpenCommandLine(std::string_view line, std::string_view key_text);
inline std::string OpenCommandLine(std::string_view line) {
  return OpenCommandLine(line, CommandKey());
}

// Seals a text under the key text; upper-case hexadecimal, 16 digits per 8-byte block.
std::string SealReply(std::string_view text, std::string_view key_text);

}  // namespace grevik
