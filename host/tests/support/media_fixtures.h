// Media assets and runtime snapshots for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumaro::testing {

struct FixtureAsset {
  std::string id;  // SHA-256 of bytes
  std::string mime;
  std::string bytes;
  int64_t size() const { return static_cast<int64_t>(bytes.size()); }
  nlohmann::json json() const;  // {"assetId", "mimeType", "byteSize"}
};

// Deterministic content of `size` bytes, different for each seed.
std::string patternBytes(size_t size, unsigned seed);
FixtureAsset makeAsset(std::string bytes, std::string mime = "audio/wav");

struct FixtureDocument {
  std::string id;
  nlohmann::json media = nlohmann::json::array();  // items as sent
};

// A runtime envelope with code "SUCCESS" and the session's package.
nlohmann::json snapshotEnvelope(int64_t sessionId, const std::string& contentHash,
                                const std::vector<FixtureDocument>& documents);

// A valid 64-digit content hash.
inline const std::string kContentHash(64, 'c');

}  // namespace lumaro::testing
