// The version record that the build places in the program file (section below) and that
// ProgramVersion() reads back from the file.
#pragma once

#include <cstdint>

#define GREVIK_VERSION_SECTION ".grevik_version"

namespace grevik {

struct VersionRecord {
  char magic[8];                // "GRVKVER1"
  uint16_t file_version[4];     // major, minor, release, build
  uint16_t product_version[4];  // major, minor, release, build
};

}  // namespace grevik
