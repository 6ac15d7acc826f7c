// The program's own version: four 8-bit parts packed into 32 bits, most significant first.
#pragma once

#include <cstdint>
#include <string>

namespace grevik {

// The product version of the running program's file; 0 when the file has no version record.
uint32_t ProgramVersion();
// The same for any file.
uint32_t FileProductVersion(const std::string& path);
// "2.3.20.3"
std::string VersionText(uint32_t version);
// Packs four parts, each cut to its low 8 bits.
uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t release, uint32_t build);

}  // namespace grevik
