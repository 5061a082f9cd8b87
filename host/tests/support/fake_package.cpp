/*
 * Builds a session package and registers it with the fake service. Each asset gets a route that
 * answers with its raw bytes, and its JSON goes into the snapshot, which is routed last.
 */
#include "fake_package.h"

#include "path_segment.h"

namespace lumaro::testing {

std::string runtimePath(int64_t sessionId) {
  return "/admin/game-sessions/" + std::to_string(sessionId) + "/runtime";
}

std::string mediaPath(int64_t sessionId, const std::string& documentId,
                      const std::string& assetId) {
  return "/admin/game-sessions/" + std::to_string(sessionId) + "/documents/" + documentId +
         "/media/" + assetId;
}

void servePackage(FakeRemoteService& remote, int64_t sessionId,
                  const std::vector<PackageDocument>& documents) {
  std::vector<FixtureDocument> listed;
  for (const PackageDocument& document : documents) {
    FixtureDocument entry{document.id};
    for (const FixtureAsset& asset : document.assets) {
      entry.media.push_back(asset.json());
      // Routes match the raw request target, so the document id is escaped here; a client that
      // sends it percent-encoded would otherwise get 404.
      remote.route(mediaPath(sessionId, escapePathSegment(document.id), asset.id),
                   FakeReply{.body = asset.bytes});
    }
    listed.push_back(entry);
  }
  remote.route(runtimePath(sessionId),
               FakeReply{.body = snapshotEnvelope(sessionId, kContentHash, listed).dump()});
}

}  // namespace lumaro::testing
