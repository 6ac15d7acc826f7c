// Opening a file named relative to a folder without ever leaving that folder, for serving
// files to the network.
#pragma once

#include <cstddef>
#include <string>

namespace grevik {

// The system's handle of an open file, as Beast's file of the platform takes it.
#ifdef _WIN32
using NativeFile = void*;  // HANDLE; INVALID_HANDLE_VALUE when none
#else
using NativeFile = int;  // -1 when none
#endif

// Opens for reading the regular file that relative names below folder (leading "/" ignored)
// and returns its handle, or none. A path that would leave the folder, through ".." or
// through a symbolic link, is refused before anything outside is opened; absolute links
// count as leaving. On Windows also an absolute path, a drive letter, an alternate data
// stream, a device name (CON, NUL, COM1 ...) and a reparse point on the way. The folder is
// looked up anew on every call.
NativeFile OpenFileInside(const std::string& folder, const std::string& relative);

// Reads the whole file that OpenFileInside opens, when it holds at most max_bytes; false when
// there is none, it is larger, or it changed size while it was read. With out null it only
// looks.
bool ReadFileInside(const std::string& folder, const std::string& relative, size_t max_bytes,
                    std::string* out);

// Linux: the same check by canonical paths (realpath), for kernels without openat2: the file's
// resolved path must lie inside the folder's; absolute links that stay inside are followed.
int OpenFileInsideByRealPath(const std::string& folder, const std::string& relative);

}  // namespace grevik
