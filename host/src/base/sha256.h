// SHA-256 over OpenSSL's EVP interface, with an owned digest context.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace lumaro {

class Sha256 {
 public:
  Sha256();
  // False when OpenSSL could not set up the digest; update/hex then do nothing useful.
  bool ok() const { return ok_; }
  bool update(const void* data, size_t length);
  // The digest as 64 lower-case hexadecimal digits; empty on failure.
  std::string hex();

 private:
  struct Deleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Deleter> context_;
  bool ok_ = false;
};

std::string sha256Hex(std::string_view data);

}  // namespace lumaro
