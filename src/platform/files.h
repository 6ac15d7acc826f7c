// File-system questions and the few file operations the core needs.
#pragma once

#include <cstddef>
#include <string>

namespace grevik {

bool FileExists(const std::string& path);       // a regular file (or a link to one)
bool DirectoryExists(const std::string& path);  // a folder (or a link to one)

// One mkdir call: succeeds only when the parent exists. True when the folder exists afterwards.
bool CreateFolder(const std::string& path);

// Whole file into a string; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* out);

// Whether anything exists at the path (a dangling link too).
bool PathExists(const std::string& path);

// Creates the file, which must not exist yet, with data (mode 0644). On failure nothing is
// left behind and *error holds the system's reason.
bool CreateNewFile(const std::string& path, const std::string& data, std::string* error);
// Removes a file; on failure *error holds the system's reason.
bool RemoveFile(const std::string& path, std::string* error);

// Modification stamp (nanoseconds) and size of a file; false when it does not exist.
bool FileStamp(const std::string& path, long long* mtime_ns, long long* size);

}  // namespace grevik
