// The checks a preparation makes on the session runtime snapshot: the decoded body against
// the package the page expects, then each listed media asset as the walk reaches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media_records.h"
#include "result.h"
#include "runtime_snapshot.h"

namespace lumaro {

// True for the four media types a locked package may list (exact spelling, no parameters).
bool allowedMediaType(const std::string& type);

// Decodes a snapshot body read with readAtMost; `cut` tells that the read limit was reached,
// which turns a decoding failure into "invalid runtime snapshot: larger than 16 MiB".
Result<runtimeEnvelope> decodeSnapshotBody(std::string_view body, bool cut);
// The same from the response body as it arrives (readRuntimeEnvelope up to 16 MiB): never
// more than the members read is held in memory. The stream's errors come back unchanged.
Result<runtimeEnvelope> readSnapshotBody(ByteStream& body);

// "locked session package changed" unless the code is "SUCCESS" and the snapshot names the
// expected session and content hash.
Status checkLockedPackage(const runtimeEnvelope& envelope, int64_t sessionId,
                          const std::string& contentHash);

// The number of distinct asset ids over the media of all documents, before any check.
int64_t countDistinctAssets(const mediaSnapshot& snapshot);

enum class AssetAdmission {
  New,     // passes the checks and is not in `admitted` yet: verify or download it
  Repeat,  // listed before with equal metadata: nothing more to do
};

// Checks one listed asset: its type, id and size, then against the assets admitted before it.
Result<AssetAdmission> admitLockedAsset(const mediaAsset& asset, const MediaTable& admitted);

}  // namespace lumaro
