// Sealed texts: checksum byte, text, zero padding to 8, DES-ECB, hexadecimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/des_ecb.h"

namespace grevik {

// The command key unless the settings name another.
inline constexpr char kDefaultCommandKey[] = "PELLARO";

// The key of enciphered command lines, its schedule made once.
class CommandKey {
 public:
  explicit CommandKey(std::string text = kDefaultCommandKey);

  const std::string& text() const { return text_; }
  const DesKeyBytes& key() const { return key_; }

 private:
  std::string text_;
  DesKeyBytes key_;
};

// Opens a hexadecimal line under the key text: the bytes after the checksum up to the first
// zero byte. Reading stops at the first non-hex pair; no hex gives the empty text.
std::string OpenCommandLine(std::string_view line, std::string_view key_text);
// The same under the command key.
std::string OpenCommandLine(std::string_view line, const CommandKey& key);

// Seals a text under the key text; upper-case hexadecimal, 16 digits per 8-byte block.
std::string SealReply(std::string_view text, std::string_view key_text);

// The length of SealReply's result for a text of text_size bytes.
size_t SealedSize(size_t text_size);

// Seals one text slice by slice (the blocks are independent), so that a long reply need not
// hold a thread for all of it at once. The text must outlive the sealer.
class ReplySealer {
 public:
  ReplySealer(std::string_view text, std::string_view key_text);
  // Appends the digits of up to max_bytes more of the padded text (at least one block) to
  // *out; true once the whole text is sealed.
  bool SealSome(std::string* out, size_t max_bytes);

 private:
  std::string_view text_;
  DesKeyBytes key_;
  uint8_t checksum_ = 0;
  size_t size_;      // checksum byte, text and padding
  size_t done_ = 0;  // bytes of those sealed so far
};

}  // namespace grevik
