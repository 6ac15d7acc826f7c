/*
 * Takes the four-part product version from a file's version resource; without a valid one it
 * returns false and leaves the parts untouched.
 */
#include "platform/file_version.h"

#include <windows.h>

#include <vector>

namespace grevik {

bool ReadProductVersion(const std::string& path, VersionParts* parts) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // info points into data, and size and signature are checked before any field is read.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
      length < sizeof *info || info->dwSignature != VS_FFI_SIGNATURE) {
    return false;
  }
  *parts = {HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
            HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)};
  return true;
}

}  // namespace grevik
