#include "protocol/sealing.h"

#include <nettle/des.h>

#include <cstdint>

namespace grevik {
namespace {

std::string& CommandKeyText() {
  static std::string key = "PELLARO";
  return key;
}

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
// blocks of a short line: each thread keeps the last one it made.
const des_ctx& LineKey(std::string_view key_text) {
  struct Schedule {
    std::string key_text;
    des_ctx ctx;
  };
  thread_local Schedule last{std::string(), DesKey({})};
  if (key_text.substr(0, DES_KEY_SIZE) != last.key_text) {
    last.key_text = key_text.substr(0, DES_KEY_SIZE);
    last.ctx = DesKey(key_text);
  }
  return last.ctx;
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
  return CommandKeyText();
}

void SetCommandKey(const std::string& key) {
  CommandKeyText() = key;
}

std::string OpenCommandLine(std::string_view line, std::string_view key_text) {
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

  des_decrypt(&LineKey(key_text), blocks.size(), Bytes(blocks), Bytes(blocks));

  // The checksum byte is not compared: a line that does not match it is handled all the same.
  size_t end = blocks.find('\0', 1);
  if (end == std::string::npos) end = blocks.size();
  blocks.erase(end);
  blocks.erase(0, 1);
  return blocks;
}

std::string SealReply(std::string_view text, std::string_view key_text) {
  std::string blocks(PaddedSize(text.size() + 1), '\0');
  uint8_t checksum = 0;
  for (char c : text) checksum += static_cast<uint8_t>(c);
  blocks[0] = static_cast<char>(checksum);
  text.copy(blocks.data() + 1, text.size());

  des_ctx ctx = DesKey(key_text);
  des_encrypt(&ctx, blocks.size(), Bytes(blocks), Bytes(blocks));

  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(blocks.size() * 2, '\0');
  for (size_t i = 0; i < blocks.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(blocks[i]);
    hex[2 * i] = kDigits[byte >> 4];
    hex[2 * i + 1] = kDigits[byte & 15];
  }
  return hex;
}

}  // namespace grevik
