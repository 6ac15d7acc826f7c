#include "platform/folder_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace grevik {

bool ListFolder(const std::string& path, std::vector<FolderEntry>* out) {
  out->clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info;
    if (fstatat(dir_fd, entry->d_name, &info, 0) != 0) continue;  // gone meanwhile
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) continue;
    FolderEntry item;
    item.name = entry->d_name;
    item.folder = S_ISDIR(info.st_mode);
    item.size = info.st_size;
    item.mtime_ns = info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec;
    item.device = info.st_dev;
    item.inode = info.st_ino;
    out->push_back(std::move(item));
  }
  closedir(dir);
  return true;
}

bool RemoveEmptyFolder(const std::string& path) {
  return rmdir(path.c_str()) == 0;
}

}  // namespace grevik
