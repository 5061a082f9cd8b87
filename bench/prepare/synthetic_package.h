// A synthetic session package on disk: media files named by their SHA-256 and the runtime
// snapshot that lists them, as the remote service would send it.
#pragma once

#include <cstddef>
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

// Fills `length` bytes (a multiple of 8) with the xorshift sequence that follows `state`,
// advancing it.
void fillRandom(char* data, size_t length, uint64_t& state);

// The runtime snapshot envelope that lists the package's assets, by document.
std::string snapshotEnvelope(const SyntheticPackage& package);

// Writes the files into `mediaDir` (world-readable, for a server running as another user)
// and the snapshot envelope into `runtimeFile`. Documents hold 50 assets each.
SyntheticPackage writePackage(const std::string& mediaDir, const std::string& runtimeFile,
                              int64_t sessionId, const std::vector<AssetGroup>& groups,
                              unsigned seed);

}  // namespace bench
