// A file that lines are appended to, kept open between writes.
#pragma once

#include <string>
#include <string_view>

namespace grevik {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file for appending, creating it when missing; closes any file open before.
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Every write lands at the current end of the file, also when others append too.
  bool Write(std::string_view data);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace grevik
