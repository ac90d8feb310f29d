/*
 * Opens libcrypto at run time and fills a table of function pointers by symbol name. load returns
 * either the complete table or a text with the first failure. functions keeps that outcome and
 * hands out the table or throws the text.
 */
#include "app/core/crypto/libcrypto.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <variant>

namespace norvel::libcrypto {

namespace {

template <typename F>
bool find(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// The loaded functions, or why they could not be loaded.
std::variant<Functions, std::string> load() {
  void* library = dlopen(NORVEL_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::string("cannot load " NORVEL_LIBCRYPTO_SONAME);
  Functions f{};
  const char* missing = nullptr;
  // After the first miss the lookups are skipped, so the error names that one: with EVP_sha256
  // absent, SHA256 is never looked up.
  auto need = [&](const char* name, auto& out) {
    if (missing == nullptr && !find(library, name, out)) missing = name;
  };
  need("RAND_bytes", f.randBytes);
  need("PKCS5_PBKDF2_HMAC", f.pbkdf2Hmac);
  need("EVP_sha256", f.sha256Method);
  need("SHA256", f.sha256);
  need("EVP_MD_CTX_new", f.digestNew);
  need("EVP_MD_CTX_free", f.digestFree);
  need("EVP_DigestInit_ex", f.digestInit);
  need("EVP_DigestUpdate", f.digestUpdate);
  need("EVP_DigestFinal_ex", f.digestFinal);
  need("EVP_aes_256_ctr", f.aes256Ctr);
  need("EVP_CIPHER_CTX_new", f.cipherNew);
  need("EVP_CIPHER_CTX_free", f.cipherFree);
  need("EVP_EncryptInit_ex", f.encryptInit);
  need("EVP_EncryptUpdate", f.encryptUpdate);
  need("EVP_EncryptFinal_ex", f.encryptFinal);
  if (missing != nullptr) return std::string(NORVEL_LIBCRYPTO_SONAME " has no ") + missing;
  return f;
}

}  // namespace

const Functions& functions() {
  // Initialised once even when threads race here. A failure is stored as a value because an
  // exception leaving the initialiser would make the next call load again.
  static const std::variant<Functions, std::string> loaded = load();
  if (const auto* why = std::get_if<std::string>(&loaded)) throw std::runtime_error(*why);
  return std::get<Functions>(loaded);
}

}  // namespace norvel::libcrypto
