/*
 * Lists a folder's entries and removes empty folders. The search supplies only the names; stamp
 * and attributes are asked for again by path, so an entry that cannot be looked at is skipped and
 * the rest are still listed.
 */
#include "platform/folder_list.h"

#include <windows.h>

#include <cstring>

#include "platform/file_io.h"

namespace grevik {

bool ListFolder(const std::string& path, std::vector<FolderEntry>* out) {
  out->clear();
  const std::string folder = path.ends_with('\\') || path.ends_with('/') ? path : path + "\\";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  // No match at all, as in an empty drive root, which has no dot entries, is an empty list and a
  // success; a missing folder gives a different error and returns false.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) {
      continue;
    }
    // Which file it is comes from the file itself, links followed.
    FileChangeStamp stamp;
    if (!ReadFileChangeStamp(folder + found.cFileName, &stamp)) continue;  // gone meanwhile
    const DWORD attributes = GetFileAttributesA((folder + found.cFileName).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE)) continue;
    FolderEntry item;
    item.name = found.cFileName;
    item.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    item.size = item.folder ? 0 : stamp.size;
    item.mtime_ns = stamp.mtime_ns;
    item.device = stamp.device;
    item.inode = stamp.inode;
    out->push_back(std::move(item));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

bool RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryA(path.c_str()) != 0;
}

}  // namespace grevik
