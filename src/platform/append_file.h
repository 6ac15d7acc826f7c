// A file that lines are appended to, kept open between writes.
#pragma once

#include <cstdint>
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
  bool IsOpen() const { return handle_ != -1; }
  // Every write lands at the current end of the file, also when others append too.
  bool Write(std::string_view data);
  void Close();

 private:
  std::intptr_t handle_ = -1;  // the descriptor or handle; -1 when closed
};

}  // namespace grevik
