#pragma once

// The functions of OpenSSL's libcrypto the program calls, loaded from the system's library the
// first time one is needed (a passcode's key, a call's signalling) rather than with the program:
//
//   const libcrypto::Functions& crypto = libcrypto::functions();
//   crypto.randBytes(bytes, sizeof bytes);
//
// The declarations are OpenSSL's own, so every call is checked against them; only the library
// is not linked.

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace norvel::libcrypto {

struct Functions {
  decltype(&::RAND_bytes) randBytes;
  decltype(&::PKCS5_PBKDF2_HMAC) pbkdf2Hmac;
  decltype(&::EVP_sha256) sha256Method;
  decltype(&::SHA256) sha256;
  decltype(&::EVP_MD_CTX_new) digestNew;
  decltype(&::EVP_MD_CTX_free) digestFree;
  decltype(&::EVP_DigestInit_ex) digestInit;
  decltype(&::EVP_DigestUpdate) digestUpdate;
  decltype(&::EVP_DigestFinal_ex) digestFinal;
  decltype(&::EVP_aes_256_ctr) aes256Ctr;
  decltype(&::EVP_CIPHER_CTX_new) cipherNew;
  decltype(&::EVP_CIPHER_CTX_free) cipherFree;
  decltype(&::EVP_EncryptInit_ex) encryptInit;
  decltype(&::EVP_EncryptUpdate) encryptUpdate;
  decltype(&::EVP_EncryptFinal_ex) encryptFinal;
};

// The functions, from the library loaded (once, never unloaded) at the first call; any thread
// may call it. Throws std::runtime_error when the library or one of its functions is missing,
// the same error every time.
const Functions& functions();

}  // namespace norvel::libcrypto
