/*
 * Makes repeatable media assets and wraps their descriptions in a runtime snapshot envelope.
 */
#include "media_fixtures.h"

#include "sha256.h"

namespace lumaro::testing {

nlohmann::json FixtureAsset::json() const {
  return {{"assetId", id}, {"mimeType", mime}, {"byteSize", size()}};
}

std::string patternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Starting state of a xorshift generator whose low byte is used at each step. The multiplier is
  // odd, so different seeds give different starting states; seed 0 starts at 2463534242.
  uint32_t state = 2463534242u ^ (seed * 2654435761u);
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return bytes;
}

FixtureAsset makeAsset(std::string bytes, std::string mime) {
  FixtureAsset asset;
  // The hash must be taken before the bytes are moved away below.
  asset.id = sha256Hex(bytes);
  asset.mime = std::move(mime);
  asset.bytes = std::move(bytes);
  return asset;
}

nlohmann::json snapshotEnvelope(int64_t sessionId, const std::string& contentHash,
                                const std::vector<FixtureDocument>& documents) {
  nlohmann::json list = nlohmann::json::array();
  for (const FixtureDocument& document : documents) {
    // Media items go in unchecked, so a test can also send malformed ones.
    list.push_back({{"documentId", document.id}, {"title", "document"}, {"media", document.media}});
  }
  return {{"code", "SUCCESS"},
          {"msg", "ok"},
          {"data",
           {{"session", {{"gameSessionId", sessionId}, {"status", "preparing"}}},
            {"revision", 3},
            {"package", {{"contentHash", contentHash}, {"content", {{"documents", list}}}}}}}};
}

}  // namespace lumaro::testing
