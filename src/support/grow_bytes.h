// GrowBytes: an append-only byte buffer that grows with realloc, so that a long one is moved by
// the kernel instead of copied and never holds its bytes twice while it grows.
#pragma once

#include <cstddef>
#include <string_view>

namespace grevik {

class GrowBytes {
 public:
  GrowBytes() = default;
  ~GrowBytes();
  GrowBytes(const GrowBytes&) = delete;
  GrowBytes& operator=(const GrowBytes&) = delete;

  // Throws std::bad_alloc when there is no room.
  void Append(std::string_view bytes);
  std::string_view view() const { return {data_, size_}; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace grevik
