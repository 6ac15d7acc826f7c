#include "support/grow_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace grevik {

GrowBytes::~GrowBytes() {
  std::free(data_);
}

void GrowBytes::Append(std::string_view bytes) {
  if (size_ + bytes.size() > capacity_) {
    const size_t capacity = std::max({size_t{64}, 2 * capacity_, size_ + bytes.size()});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace grevik
