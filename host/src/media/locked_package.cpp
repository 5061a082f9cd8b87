/*
 * Vets a session's runtime snapshot before its media is used: the body is decoded, the package is
 * matched to the expected session and content hash, and each asset is judged against those already
 * admitted. No state is kept here, so the caller must add New assets to the table itself for
 * repeats and conflicts to be noticed.
 */
#include "locked_package.h"

#include <set>

#include "media_cache.h"

namespace lumaro {

bool allowedMediaType(const std::string& type) {
  return type == "audio/wav" || type == "image/png" || type == "image/jpeg" || type == "image/webp";
}

namespace {

Result<runtimeEnvelope> overLimitIfCut(Result<runtimeEnvelope> decoded, bool cut) {
  // A truncated body usually fails as malformed JSON, so the size is reported as the cause; one
  // that decodes despite the cut is accepted.
  if (!decoded && cut) return makeError("invalid runtime snapshot: larger than 16 MiB");
  return decoded;
}

}  // namespace

Result<runtimeEnvelope> decodeSnapshotBody(std::string_view body, bool cut) {
  return overLimitIfCut(decodeRuntimeEnvelope(body), cut);
}

Result<runtimeEnvelope> readSnapshotBody(ByteStream& body) {
  bool cut = false;
  Result<runtimeEnvelope> decoded = readRuntimeEnvelope(body, kSnapshotReadLimit, cut);
  return overLimitIfCut(std::move(decoded), cut);
}

Status checkLockedPackage(const runtimeEnvelope& envelope, int64_t sessionId,
                          const std::string& contentHash) {
  if (envelope.code != "SUCCESS" || envelope.data.sessionId != sessionId ||
      envelope.data.contentHash != contentHash)
    return makeError("locked session package changed");
  return {};
}

int64_t countDistinctAssets(const mediaSnapshot& snapshot) {
  // An id shared between documents counts once: {a, b} and {b, c} give 3.
  std::set<std::string> distinct;
  for (const mediaDocument& document : snapshot.documents) {
    for (const mediaAsset& asset : document.Media) distinct.insert(asset.ID);
  }
  return static_cast<int64_t>(distinct.size());
}

Result<AssetAdmission> admitLockedAsset(const mediaAsset& asset, const MediaTable& admitted) {
  if (!allowedMediaType(asset.MIME)) return makeError("unsupported locked media type");
  if (!matchesAssetIdPattern(asset.ID) || asset.Size < 1 || asset.Size > kMaxMediaSize)
    return makeError("invalid locked media asset");
  if (auto held = admitted.find(asset.ID); held != admitted.end()) {
    if (held->second == asset) return AssetAdmission::Repeat;
    return makeError("conflicting locked media metadata");
  }
  return AssetAdmission::New;
}

}  // namespace lumaro
