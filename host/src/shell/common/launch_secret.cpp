/*
 * Makes a random value, hands it out as a cookie, and later tells whether a request brings that
 * cookie back. A LaunchSecret comes from generate, which fails rather than go on without random
 * bytes; setCookie and carriedBy then only read the value.
 */
#include "launch_secret.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <string_view>

#include "ascii_text.h"

namespace lumaro::shell {

namespace {

constexpr size_t kSecretBytes = 32;

bool sameSecret(std::string_view offered, const std::string& secret) {
  // The sizes must agree first, since CRYPTO_memcmp reads secret.size() bytes from both sides.
  return offered.size() == secret.size() &&
         CRYPTO_memcmp(offered.data(), secret.data(), secret.size()) == 0;
}

// Looks through one Cookie header ("a=1; b=2") for the secret's cookie.
bool cookieListCarries(std::string_view list, const std::string& secret) {
  bool found = false;
  while (!list.empty()) {
    size_t end = list.find(';');
    std::string_view pair = trimOws(list.substr(0, end));
    // The list moves on before the continue below, or a pair without "=" would be read forever.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos || pair.substr(0, equals) != kSecretCookie) continue;
    // Every cookie of that name is compared, so the time taken says nothing of the secret.
    found = sameSecret(pair.substr(equals + 1), secret) || found;
  }
  return found;
}

}  // namespace

Result<LaunchSecret> LaunchSecret::generate() {
  std::array<unsigned char, kSecretBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return makeError("no random source for the shell secret");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string value;
  value.reserve(2 * bytes.size());
  for (unsigned char byte : bytes) {
    // High half first: 0xaf becomes "af", and 32 bytes give 64 characters.
    value += kHex[byte >> 4];
    value += kHex[byte & 0xf];
  }
  // A plain memset just before the array goes out of scope could be optimised away.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return LaunchSecret(std::move(value));
}

std::string LaunchSecret::setCookie() const {
  return std::string(kSecretCookie) + "=" + value_ + "; HttpOnly; SameSite=Strict; Path=/";
}

bool LaunchSecret::carriedBy(const HttpRequest& request) const {
  bool carried = false;
  for (const auto& [name, value] : request.headers) {
    if (equalsIgnoreCase(name, "Cookie") && cookieListCarries(value, value_)) carried = true;
  }
  return carried;
}

}  // namespace lumaro::shell
