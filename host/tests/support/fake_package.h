// A session package served by the fake remote service: the runtime snapshot and the media
// of every document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_remote_service.h"
#include "media_fixtures.h"

namespace lumaro::testing {

struct PackageDocument {
  std::string id;
  std::vector<FixtureAsset> assets;
};

std::string runtimePath(int64_t sessionId);
// `documentId` as the host sends it, percent-encoded.
std::string mediaPath(int64_t sessionId, const std::string& documentId, const std::string& assetId);

// Routes the snapshot (code "SUCCESS", the session id and kContentHash) and each asset.
void servePackage(FakeRemoteService& remote, int64_t sessionId,
                  const std::vector<PackageDocument>& documents);

}  // namespace lumaro::testing
