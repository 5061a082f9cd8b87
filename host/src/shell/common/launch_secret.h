// The loopback shell's launch secret: random bytes made once per launch, handed to the page as
// an HttpOnly cookie with its document, and required of every caller of the bound operations
// and the media route, so that a client that never loaded the page is turned away.
#pragma once

#include <string>

#include "http_types.h"
#include "result.h"

namespace lumaro::shell {

inline constexpr const char* kSecretCookie = "lumaro_shell_secret";

class LaunchSecret {
 public:
  // 32 bytes from the system's cryptographic random source, kept as 64 hex digits.
  static Result<LaunchSecret> generate();

  // The Set-Cookie value that hands the secret to the page: HttpOnly, SameSite=Strict, Path=/.
  std::string setCookie() const;
  // True when a Cookie header of the request names the secret (compared in constant time).
  bool carriedBy(const HttpRequest& request) const;

 private:
  explicit LaunchSecret(std::string value) : value_(std::move(value)) {}
  std::string value_;
};

}  // namespace lumaro::shell
