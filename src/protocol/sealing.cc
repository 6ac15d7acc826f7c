#include "protocol/sealing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace grevik {
namespace {

// Lines are nearly all opened under the one command key, whose schedule costs as much as the
// blocks of a short line: ciphers keyed with it are kept apart from those for the reply keys,
// so that neither is keyed again for the other's sake. They are lent for one use from a pool
// rather than kept per thread, since thread_local objects with destructors are torn down after
// their memory under mingw-w64.
class CipherPool {
 public:
  std::unique_ptr<DesEcb> Take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<DesEcb>();
    std::unique_ptr<DesEcb> cipher = std::move(free_.back());
    free_.pop_back();
    return cipher;
  }
  void Give(std::unique_ptr<DesEcb> cipher) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(cipher));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<DesEcb>> free_;
};

// A cipher of a pool, keyed, for the caller's scope.
class LentCipher {
 public:
  LentCipher(CipherPool& pool, const DesKeyBytes& key) : pool_(pool), cipher_(pool.Take()) {
    cipher_->SetKey(key);
  }
  LentCipher(const LentCipher&) = delete;
  LentCipher& operator=(const LentCipher&) = delete;
  ~LentCipher() { pool_.Give(std::move(cipher_)); }

  DesEcb& operator*() { return *cipher_; }

 private:
  CipherPool& pool_;
  std::unique_ptr<DesEcb> cipher_;
};

CipherPool& CommandCiphers() {
  static CipherPool pool;
  return pool;
}

CipherPool& ReplyCiphers() {
  static CipherPool pool;
  return pool;
}

size_t PaddedSize(size_t size) {
  return (size + kDesBlockSize - 1) / kDesBlockSize * kDesBlockSize;
}

// The value of each byte as a hexadecimal digit; -1 for every other byte.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['A' + i] = values['a' + i] = static_cast<int8_t>(10 + i);
  }
  return values;
}();

// The byte of the pair at p, or -1 when either character is no hexadecimal digit.
int HexPair(const char* p) {
  const int high = kHexValues[static_cast<uint8_t>(p[0])];
  const int low = kHexValues[static_cast<uint8_t>(p[1])];
  return (high | low) < 0 ? -1 : high << 4 | low;
}

uint8_t* Bytes(std::string& s) {
  return reinterpret_cast<uint8_t*>(s.data());
}

}  // namespace

CommandKey::CommandKey(std::string text) : text_(std::move(text)), key_(DesKeyOf(text_)) {}

// Opens a line with a keyed cipher.
static std::string OpenLine(std::string_view line, DesEcb& cipher) {
  // Plain lines stop at the first pair and cost no allocation.
  if (line.size() < 2 || HexPair(line.data()) < 0) return {};
  const size_t pairs = line.size() / 2;
  std::string blocks(PaddedSize(pairs), '\0');
  size_t size = 0;
  for (int byte; size < pairs && (byte = HexPair(line.data() + 2 * size)) >= 0; ++size) {
    blocks[size] = static_cast<char>(byte);
  }
  // The bytes after the last pair are still zero: the padding.
  blocks.resize(PaddedSize(size));

  cipher.Decrypt(Bytes(blocks), blocks.size());

  // The checksum byte is not compared: a line that does not match it is handled all the same.
  size_t end = blocks.find('\0', 1);
  if (end == std::string::npos) end = blocks.size();
  blocks.erase(end);
  blocks.erase(0, 1);
  return blocks;
}

std::string OpenCommandLine(std::string_view line, std::string_view key_text) {
  LentCipher cipher(ReplyCiphers(), DesKeyOf(key_text));
  return OpenLine(line, *cipher);
}

std::string OpenCommandLine(std::string_view line, const CommandKey& key) {
  LentCipher cipher(CommandCiphers(), key.key());
  return OpenLine(line, *cipher);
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
    : text_(text), key_(DesKeyOf(key_text)), size_(PaddedSize(text.size() + 1)) {
  for (char c : text) checksum_ += static_cast<uint8_t>(c);
}

bool ReplySealer::SealSome(std::string* out, size_t max_bytes) {
  const size_t count = std::min(
      size_ - done_, std::max<size_t>(kDesBlockSize, max_bytes / kDesBlockSize * kDesBlockSize));
  // The plain bytes done_ .. done_ + count of checksum, text and zero padding.
  std::string blocks(count, '\0');
  size_t at = 0;
  if (done_ == 0) blocks[at++] = static_cast<char>(checksum_);
  const size_t text_from = done_ + at - 1;
  if (text_from < text_.size()) {
    text_.copy(blocks.data() + at, std::min(count - at, text_.size() - text_from), text_from);
  }
  LentCipher cipher(ReplyCiphers(), key_);
  (*cipher).Encrypt(Bytes(blocks), blocks.size());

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
