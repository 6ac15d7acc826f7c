// DES (FIPS 46) in ECB mode over whole 8-byte blocks, through libgcrypt. Weak keys, the
// all-zero key among them, are used like any other: replies without RID and TIME need it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct gcry_cipher_handle;

namespace grevik {

inline constexpr size_t kDesBlockSize = 8;
using DesKeyBytes = std::array<uint8_t, 8>;

// The first 8 bytes of a key text, zero-filled. Parity bits are left as they are.
DesKeyBytes DesKeyOf(std::string_view key_text);

class DesEcb {
 public:
  DesEcb();
  ~DesEcb();
  DesEcb(const DesEcb&) = delete;
  DesEcb& operator=(const DesEcb&) = delete;

  // Makes the key schedule, unless key is the one in use already.
  void SetKey(const DesKeyBytes& key);
  // In place; size is a multiple of 8.
  void Encrypt(uint8_t* blocks, size_t size);
  void Decrypt(uint8_t* blocks, size_t size);

 private:
  gcry_cipher_handle* handle_ = nullptr;
  DesKeyBytes key_{};
  bool keyed_ = false;
};

}  // namespace grevik
