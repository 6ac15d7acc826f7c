// Whole-file rewrites, reads of part of a file, and the stamp that tells when a file changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace grevik {

// Changes whenever the file is written, replaced or touched back to an old time: ctime
// cannot be set back by anyone, and the inode tells a replaced file from the old one.
struct FileChangeStamp {
  long long mtime_ns = 0;
  long long ctime_ns = 0;
  long long size = 0;
  unsigned long long inode = 0;
  unsigned long long device = 0;

  bool operator==(const FileChangeStamp&) const = default;
};
// False when the file does not exist or cannot be examined.
bool ReadFileChangeStamp(const std::string& path, FileChangeStamp* out);

// Nanoseconds since the epoch on the clock that file times are taken from.
long long WallClockNs();

// Replaces the file's content at once: readers see the old content or the new, never a
// truncated file. The new content goes to a temporary file beside it, which takes the old
// file's permissions and is renamed over it (over a link's target, not the link); where the
// folder does not allow that, the file is rewritten in place. False when it failed.
bool WriteWholeFile(const std::string& path, std::string_view data);

// Up to size bytes from offset; *out is shorter when the file ends first. False when the file
// cannot be opened or read.
bool ReadFileRange(const std::string& path, uint64_t offset, size_t size, std::string* out);

}  // namespace grevik
