// The entries of a folder, for tidying up old files.
#pragma once

#include <string>
#include <vector>

namespace grevik {

struct FolderEntry {
  std::string name;
  bool folder = false;  // otherwise a regular file; other kinds are left out
  long long size = 0;
  long long mtime_ns = 0;
  // Which file it is, whatever path led to it.
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// The folder's files and subfolders (links followed), in no particular order; false when the
// folder cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* out);

// Removes a folder that is empty; false otherwise.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace grevik
