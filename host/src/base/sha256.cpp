/*
 * Runs one digest through OpenSSL: the constructor starts it, update() feeds it piece by piece and
 * hex() ends it. A failure at one step clears ok_, and the later steps then refuse, so checking
 * the final text is enough.
 */
#include "sha256.h"

namespace lumaro {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

bool Sha256::update(const void* data, size_t length) {
  if (ok_ && EVP_DigestUpdate(context_.get(), data, length) != 1) ok_ = false;
  return ok_;
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) return {};
  // The context is finished now, so a second hex() returns an empty string and update() returns
  // false.
  ok_ = false;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return text;
}

std::string sha256Hex(std::string_view data) {
  Sha256 digest;
  digest.update(data.data(), data.size());
  return digest.hex();
}

}  // namespace lumaro
