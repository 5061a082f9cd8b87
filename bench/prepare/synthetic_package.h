// A synthetic session package on disk: media files named by their SHA-256 and the runtime
// snapshot that lists them, as the remote service would send it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct SyntheticAsset {
  std::string id;
  std::string mime;
  int64_t size = 0;
  std::string document;
};

struct AssetGroup {
  int count = 0;
  int64_t size = 0;
  std::string mime;
};

struct SyntheticPackage {
  int64_t sessionId = 0;
  std::string contentHash;
  std::vector<SyntheticAsset> assets;
  int64_t totalBytes() const;
};

// Writes the files into `mediaDir` (world-readable, for a server running as another user)
// and the snapshot envelope into `runtimeFile`. Documents hold 50 assets each.
SyntheticPackage writePackage(const std::string& mediaDir, const std::string& runtimeFile,
                              int64_t sessionId, const std::vector<AssetGroup>& groups,
                              unsigned seed);

}  // namespace bench
