/*
 * Wraps one libgcrypt cipher handle for DES in ECB mode, turning library errors into exceptions.
 * The handle lives as long as the object and keeps its key between calls, so a key must be set
 * before the first encryption or decryption.
 */
#include "protocol/des_ecb.h"

#include <gcrypt.h>

#include <stdexcept>
#include <string>

namespace grevik {
namespace {

// libgcrypt wants its version check before the first handle; done once per process.
void InitializeLibrary() {
  static const bool initialized = [] {
    // Skipped when something else in the process has already initialized the library.
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(nullptr);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  (void)initialized;
}

void Check(gcry_error_t error, const char* what) {
  if (error != 0)
    throw std::runtime_error(std::string("DES ") + what + ": " + gcry_strerror(error));
}

}  // namespace

DesKeyBytes DesKeyOf(std::string_view key_text) {
  DesKeyBytes key{};
  // Copies at most 8 bytes: "abc" fills three and leaves five zero, while longer text is cut.
  key_text.copy(reinterpret_cast<char*>(key.data()), key.size());
  return key;
}

DesEcb::DesEcb() {
  InitializeLibrary();
  Check(gcry_cipher_open(&handle_, GCRY_CIPHER_DES, GCRY_CIPHER_MODE_ECB, 0), "open");
  Check(gcry_cipher_ctl(handle_, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1), "weak keys");
}

DesEcb::~DesEcb() {
  gcry_cipher_close(handle_);
}

void DesEcb::SetKey(const DesKeyBytes& key) {
  // keyed_ tells a key really set from the initial content of key_, so the first call reaches the
  // library whatever the key.
  if (keyed_ && key == key_) return;
  // A weak key is reported, and set all the same.
  gcry_error_t error = gcry_cipher_setkey(handle_, key.data(), key.size());
  if (gcry_err_code(error) != GPG_ERR_WEAK_KEY) Check(error, "key");
  key_ = key;
  keyed_ = true;
}

void DesEcb::Encrypt(uint8_t* blocks, size_t size) {
  // A null input of length 0 makes libgcrypt work in place.
  Check(gcry_cipher_encrypt(handle_, blocks, size, nullptr, 0), "encrypt");
}

void DesEcb::Decrypt(uint8_t* blocks, size_t size) {
  Check(gcry_cipher_decrypt(handle_, blocks, size, nullptr, 0), "decrypt");
}

}  // namespace grevik
