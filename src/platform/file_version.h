// The version a program file carries, stamped by the build: on Linux a record in a section of
// its own, on Windows the VERSIONINFO resource, read with the version functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace grevik {

// Major, minor, release, build.
using VersionParts = std::array<uint16_t, 4>;

// The product version of the file; false when the file carries none or cannot be read.
bool ReadProductVersion(const std::string& path, VersionParts* parts);

}  // namespace grevik
