// A synthetic package whose media bytes are generated from a seed per asset while they are
// sent, by a server in a child process: a package of many GiB that takes no disk, and no
// memory of the process measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loopback_http.h"
#include "synthetic_package.h"

namespace bench {

struct GeneratedPackage {
  SyntheticPackage package;     // documents of 50 assets, in the order of the groups
  std::vector<uint64_t> seeds;  // of each asset's bytes (fillRandom)
};

// The package's assets and their ids: each asset's bytes are generated and hashed once, on
// several threads (joined before it returns).
GeneratedPackage describeGeneratedPackage(int64_t sessionId, const std::vector<AssetGroup>& groups,
                                          unsigned seed);

// Serves the package's runtime snapshot and media under the service's paths.
class GeneratedPackageServer {
 public:
  explicit GeneratedPackageServer(const GeneratedPackage& generated);
  std::string baseUrl() const { return server_.baseUrl(); }

 private:
  ForkedServer server_;
};

}  // namespace bench
