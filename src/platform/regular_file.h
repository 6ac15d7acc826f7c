// A regular file opened for reading in pieces, and the reads built on it. Opening never waits
// on a FIFO and never reads a device, so a hostile path cannot hang or flood the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace grevik {

class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // False with the reason in *error when path names no regular file or cannot be opened.
  bool Open(const std::string& path, std::string* error);
  // The size when it was opened.
  unsigned long long size() const { return size_; }
  // Up to size bytes into buffer: the count read, 0 at the end, -1 on an error (reason in
  // *error).
  long long Read(char* buffer, size_t size, std::string* error);

 private:
  std::intptr_t handle_ = -1;
  unsigned long long size_ = 0;
};

// Whole file into a string when it is a regular file of at most max_size bytes; otherwise
// false with the reason in *error.
bool ReadRegularFile(const std::string& path, size_t max_size, std::string* out,
                     std::string* error);

// Calls line(text) for every line of a regular file, without its "\n"; a last line without
// one counts too. False when the path is no regular file or cannot be read (the lines seen
// before a read error have been handed over).
bool ForEachFileLine(const std::string& path, const std::function<void(std::string_view)>& line);

// The same for a file of at most max_size bytes (one that grows past it while it is read
// counts as larger), with the reason of a false in *error, as ReadRegularFile gives it.
bool ForEachFileLine(const std::string& path, size_t max_size,
                     const std::function<void(std::string_view)>& line, std::string* error);

}  // namespace grevik
