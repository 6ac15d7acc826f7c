#include "protocol/sealing.h"

#include <algorithm>
#include <cstdint>

namespace grevik {
namespace {

// The first 8 bytes of the key text, zero-filled. Parity is left as it is and weak keys
// (the all-zero key of a reply without RID and TIME) are used like any other.
des_ctx DesKey(std::string_view key_text) {
  uint8_t key[DES_KEY_SIZE] = {};
  key_text.copy(reinterpret_cast<char*>(key), DES_KEY_SIZE);
  des_ctx ctx;
  des_set_key(&ctx, key);
  return ctx;
}

// Lines are nearly all opened under the one command key, whose schedule costs as much as the
// blocks of a short line: it is made once, when the key is set.
struct CommandKeySchedule {
  std::string key = kDefaultCommandKey;
  des_ctx ctx = DesKey(kDefaultCommandKey);
};

CommandKeySchedule& CommandKeyState() {
  static CommandKeySchedule state;
  return state;
}

size_t PaddedSize(size_t size) {
  return (size + DES_BLOCK_SIZE - 1) / DES_BLOCK_SIZE * DES_BLOCK_SIZE;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t* Bytes(std::string& s) {
  return reinterpret_cast<uint8_t*>(s.data());
}

}  // namespace

const std::string& CommandKey() {
  return CommandKeyState().key;
}

void SetCommandKey(const std::string& key) {
  CommandKeyState() = {key, DesKey(key)};
}

// Opens a line under a key schedule.
static std::string OpenLine(std::string_view line, const des_ctx& key) {
  // Plain lines stop at the first pair and cost no allocation.
  size_t size = 0;
  while (2 * size + 1 < line.size() && HexValue(line[2 * size]) >= 0 &&
         HexValue(line[2 * size + 1]) >= 0) {
    ++size;
  }
  if (size == 0) return {};
  std::string blocks(PaddedSize(size), '\0');
  for (size_t i = 0; i < size; ++i) {
    blocks[i] = static_cast<char>(HexValue(line[2 * i]) << 4 | HexValue(line[2 * i + 1]));
  }

  des_decrypt(&key, blocks.size(), Bytes(blocks), Bytes(blocks));

  // The checksum byte is not compared: a line that does not match it is handled all the same.
  size_t end = blocks.find('\0', 1);
  if (end == std::string::npos) end = blocks.size();
  blocks.erase(end);
  blocks.erase(0, 1);
  return blocks;
}

std::string OpenCommandLine(std::string_view line, std::string_view key_text) {
  return OpenLine(line, DesKey(key_text));
}

std::string OpenCommandLine(std::string_view line) {
  return OpenLine(line, CommandKeyState().ctx);
}

std::string SealReply(std::string_view text, std::string_view key_text) {
  std::string hex;
  hex.reserve(SealedSize(text.size()));
  ReplySealer(text, key_text).SealSome(&hex, SIZE_MAX);
  return hex;
}

size_t SealedSize(size_t text_size) {
  return 2 * PaddedSize(text_size + 1);
}

ReplySealer::ReplySealer(std::string_view text, std::string_view key_text)
    : text_(text), key_(DesKey(key_text)), size_(PaddedSize(text.size() + 1)) {
  for (char c : text) checksum_ += static_cast<uint8_t>(c);
}

bool ReplySealer::SealSome(std::string* out, size_t max_bytes) {
  const size_t count = std::min(
      size_ - done_, std::max<size_t>(DES_BLOCK_SIZE, max_bytes / DES_BLOCK_SIZE * DES_BLOCK_SIZE));
  // The plain bytes done_ .. done_ + count of checksum, text and zero padding.
  std::string blocks(count, '\0');
  size_t at = 0;
  if (done_ == 0) blocks[at++] = static_cast<char>(checksum_);
  const size_t text_from = done_ + at - 1;
  if (text_from < text_.size()) {
    text_.copy(blocks.data() + at, std::min(count - at, text_.size() - text_from), text_from);
  }
  des_encrypt(&key_, blocks.size(), Bytes(blocks), Bytes(blocks));

  static constexpr char kDigits[] = "0123456789ABCDEF";
  const size_t start = out->size();
  out->resize(start + 2 * count);
  char* hex = out->data() + start;
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = static_cast<uint8_t>(blocks[i]);
    hex[2 * i] = kDigits[byte >> 4];
    hex[2 * i + 1] = kDigits[byte & 15];
  }
  done_ += count;
  return done_ == size_;
}

}  // namespace grevik
