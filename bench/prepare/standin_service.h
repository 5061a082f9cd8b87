// The stand-in online service (devservice) as the benchmark's server: a private instance on a
// free loopback port, signed in, serving synthetic packages that it generates itself.
#pragma once

#include <sys/types.h>

#include <string>

#include "synthetic_package.h"

namespace bench {

class StandInService {
 public:
  // `launcher` is devservice/bin/devservice; its output goes to `folder`/devservice.log.
  StandInService(const std::string& launcher, const std::string& folder);
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  const std::string& baseUrl() const { return baseUrl_; }
  const std::string& token() const { return token_; }

  // A new package of `count` assets of `size` bytes in documents of at most 50 assets, with a
  // session preparing it; the assets are listed from the session's runtime snapshot.
  SyntheticPackage createPackage(int count, int64_t size, const std::string& mime,
                                 const std::string& variant);

 private:
  std::string post(const std::string& path, const std::string& body);
  std::string get(const std::string& path);

  std::string folder_;
  pid_t pid_ = -1;
  std::string baseUrl_;
  std::string token_;
};

}  // namespace bench
