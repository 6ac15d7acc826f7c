#include "support/version.h"

#include "platform/file_version.h"
#include "platform/program_file.h"
#include "support/param_text.h"

namespace grevik {

uint32_t FileProductVersion(const std::string& path) {
  VersionParts v;
  if (!ReadProductVersion(path, &v)) return 0;
  return PackVersion(v[0], v[1], v[2], v[3]);
}

uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t release, uint32_t build) {
  // Without the masks a part above 255 would spill into its neighbour; with them 256 becomes 0.
  return (major & 255u) << 24 | (minor & 255u) << 16 | (release & 255u) << 8 | (build & 255u);
}

uint32_t ProgramVersion() {
  return FileProductVersion(ProgramFileName());
}

std::string VersionText(uint32_t version) {
  std::string params = SetInt("", "VER", version >> 24);
  params = SetInt(params, "SUBVER", (version >> 16) & 255);
  params = SetInt(params, "RELEASE", (version >> 8) & 255);
  params = SetInt(params, "BUILD", version & 255);
  return ExpandPlaceholders("%VER%.%SUBVER%.%RELEASE%.%BUILD%", params, '%');
}

}  // namespace grevik
