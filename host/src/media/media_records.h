// The media records the service, the preparation and the page share: a package's media
// asset, the prepared-media table, the published table and the preparation progress.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lumaro {

struct mediaAsset {
  std::string ID;
  std::string MIME;
  int64_t Size = 0;
  bool operator==(const mediaAsset&) const = default;
};

struct ResourceProgress {
  int64_t Completed = 0;
  int64_t Total = 0;
};

// Asset id to local URL ("/desktop-media/" + id).
using PreparedMedia = std::map<std::string, std::string>;
// Asset id to asset; published whole, never changed after publication.
using MediaTable = std::map<std::string, mediaAsset>;

// True when `id` matches assetIdPattern, "^[a-f0-9]{64}$".
bool matchesAssetIdPattern(const std::string& id);

}  // namespace lumaro
