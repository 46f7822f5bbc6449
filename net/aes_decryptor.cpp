#include "net/aes_decryptor.h"

#include <cstring>

namespace {

constexpr wchar_t kContainer[] = L"Temporary - OK to Delete";
constexpr wchar_t kAesProvider[] = L"Microsoft Enhanced RSA and AES Cryptographic Provider";
constexpr wchar_t kAesPrototype[] =
    L"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

struct ProviderRow {
  const wchar_t* name;
  DWORD flags;
};
constexpr ProviderRow kProviders[] = {
    {kAesProvider, 0},
    {kAesProvider, CRYPT_NEWKEYSET},
    {kAesPrototype, 0},
    {kAesPrototype, CRYPT_NEWKEYSET},
};

constexpr DWORD kKeyBytes = 16;

}  // namespace

CHAesDecryptor::CHAesDecryptor(const std::string& key_text, const std::string& iv)
    : key_text_(key_text), iv_(iv) {
  for (int row = 0; row < static_cast<int>(sizeof(kProviders) / sizeof(kProviders[0])); ++row) {
    if (CryptAcquireContextW(provider_.put(), kContainer, kProviders[row].name, PROV_RSA_AES,
                             kProviders[row].flags)) {
      provider_row_ = row;
      break;
    }
    provider_.release();  // a failed call leaves nothing to release
  }
  if (provider_row_ < 0) {
    if (!CryptAcquireContextW(provider_.put(), nullptr, nullptr, PROV_RSA_AES, 0)) {
      provider_.release();
      if (GetLastError() == static_cast<DWORD>(NTE_BAD_KEYSET) &&
          !CryptAcquireContextW(provider_.put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_NEWKEYSET)) {
        provider_.release();
      }
    }
  }
  // PLAINTEXTKEYBLOB: header (type, version, reserved, algorithm), key size, key.
  key_blob_[0] = PLAINTEXTKEYBLOB;
  key_blob_[1] = CUR_BLOB_VERSION;
  DWORD algorithm = CALG_AES_128;
  DWORD key_size = kKeyBytes;
  memcpy(key_blob_ + 4, &algorithm, 4);
  memcpy(key_blob_ + 8, &key_size, 4);
  memcpy(key_blob_ + 12, key_text_.data(), key_text_.size() < kKeyBytes ? key_text_.size() : kKeyBytes);
  if (!provider_) return;
  if (!CryptImportKey(provider_.get(), key_blob_, sizeof(key_blob_), 0, 0, key_.put())) {
    key_.release();
    return;
  }
  DWORD mode = CRYPT_MODE_CBC;
  CryptSetKeyParam(key_.get(), KP_MODE, reinterpret_cast<BYTE*>(&mode), 0);
  if (!iv_.empty()) {
    CryptSetKeyParam(key_.get(), KP_IV, reinterpret_cast<const BYTE*>(iv_.data()), 0);
  }
}

CHAesDecryptor::~CHAesDecryptor() {
  // The key and the provider go before their temporary container does.
  key_.reset();
  provider_.reset();
  if (provider_row_ >= 0) {
    HCRYPTPROV scratch = 0;
    CryptAcquireContextW(&scratch, kContainer, kProviders[provider_row_].name, PROV_RSA_AES,
                         CRYPT_DELETEKEYSET);
  }
}

bool CHAesDecryptor::Decrypt(const std::string& ciphertext, std::string& plaintext) {
  if (!key_ || ciphertext.empty() || ciphertext.size() > 0x7FFFFFF0) return false;
  std::string buffer((ciphertext.size() / 16 + 1) * 16, '\0');
  memcpy(&buffer[0], ciphertext.data(), ciphertext.size());
  DWORD length = static_cast<DWORD>(ciphertext.size());
  if (!CryptDecrypt(key_.get(), 0, TRUE, 0, reinterpret_cast<BYTE*>(&buffer[0]), &length)) {
    return false;
  }
  buffer.resize(length);
  plaintext.swap(buffer);
  return true;
}
