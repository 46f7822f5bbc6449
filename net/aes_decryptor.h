// AES-128-CBC decryption of configuration replies through CryptoAPI.
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "base/scoped_handle.h"

namespace gc {
struct CryptProviderPolicy {
  static HCRYPTPROV Invalid() { return 0; }
  static void Close(HCRYPTPROV p) { ::CryptReleaseContext(p, 0); }
};
struct CryptKeyPolicy {
  static HCRYPTKEY Invalid() { return 0; }
  static void Close(HCRYPTKEY k) { ::CryptDestroyKey(k); }
};
using ScopedCryptProvider = ScopedHandle<CryptProviderPolicy>;
using ScopedCryptKey = ScopedHandle<CryptKeyPolicy>;
}  // namespace gc

class CHAesDecryptor {
 public:
  // Acquires a provider (the temporary key container first), imports the key
  // (the key text's first 16 bytes, zero-padded) and sets CBC mode and `iv`
  // (when not empty). Failures here show as a failed Decrypt.
  CHAesDecryptor(const std::string& key_text, const std::string& iv);
  // Destroys the key, releases the provider and deletes the temporary key
  // container again when one was used.
  ~CHAesDecryptor();
  CHAesDecryptor(const CHAesDecryptor&) = delete;
  CHAesDecryptor& operator=(const CHAesDecryptor&) = delete;

  // PKCS#7-padded ciphertext to plaintext; false (out untouched) on any error,
  // wrong padding included.
  bool Decrypt(const std::string& ciphertext, std::string& plaintext);

  // Row of the provider table that supplied the provider, or -1.
  int provider_row() const { return provider_row_; }

 private:
  gc::ScopedCryptProvider provider_;
  gc::ScopedCryptKey key_;
  BYTE key_blob_[28] = {};
  std::string key_text_;
  std::string iv_;
  int provider_row_ = -1;
};
