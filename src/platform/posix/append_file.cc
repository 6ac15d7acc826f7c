/*
 * Keeps one descriptor in handle_ between writes; opening another file or destroying the object
 * closes it first.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace grevik {

AppendFile::~AppendFile() {
  Close();
}

bool AppendFile::Open(const std::string& path) {
  Close();
  handle_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return handle_ >= 0;
}

bool AppendFile::Write(std::string_view data) {
  while (handle_ >= 0 && !data.empty()) {
    ssize_t n = write(handle_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // A write may take only part: when 60 of 100 bytes went out, the next round sends the other
    // 40.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return handle_ >= 0;
}

void AppendFile::Close() {
  if (handle_ < 0) return;
  close(handle_);
  handle_ = -1;
}

}  // namespace grevik
