/*
 * Generates media files of pseudo-random bytes and the JSON that lists them. writePackage fills a
 * buffer through fillRandom for each file, names the file by the hash of its bytes and collects
 * the assets in order; snapshotEnvelope then groups them by document. One generator state runs on
 * through all the files, so the same seed and groups give the same names and contents.
 */
#include "synthetic_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "processes.h"
#include "sha256.h"

namespace bench {

int64_t SyntheticPackage::totalBytes() const {
  int64_t total = 0;
  for (const SyntheticAsset& asset : assets) total += asset.size;
  return total;
}

void fillRandom(char* data, size_t length, uint64_t& state) {
  // Writes whole 8-byte words only: for a length of 20 it fills 16 bytes and leaves the last 4 as
  // they were. A state of 0 would stay 0 for good, so callers must start from another value.
  for (size_t i = 0; i < length / 8; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(data + i * 8, &state, 8);
  }
}

std::string snapshotEnvelope(const SyntheticPackage& package) {
  nlohmann::json documents = nlohmann::json::array();
  for (const SyntheticAsset& asset : package.assets) {
    // Compares with the last document only, so the assets of one document must be adjacent;
    // otherwise its id would be listed twice.
    if (documents.empty() || documents.back()["documentId"] != asset.document)
      documents.push_back({{"documentId", asset.document}, {"media", nlohmann::json::array()}});
    documents.back()["media"].push_back(
        {{"assetId", asset.id}, {"mimeType", asset.mime}, {"byteSize", asset.size}});
  }
  nlohmann::json envelope = {
      {"code", "SUCCESS"},
      {"msg", "ok"},
      {"data",
       {{"session", {{"gameSessionId", package.sessionId}, {"status", "preparing"}}},
        {"package",
         {{"contentHash", package.contentHash}, {"content", {{"documents", documents}}}}}}}};
  return envelope.dump();
}

SyntheticPackage writePackage(const std::string& mediaDir, const std::string& runtimeFile,
                              int64_t sessionId, const std::vector<AssetGroup>& groups,
                              unsigned seed) {
  SyntheticPackage package;
  package.sessionId = sessionId;
  package.contentHash = lumaro::sha256Hex("package " + std::to_string(seed));
  // The seed changes only the low 32 bits, so the high bits of the constant keep the state from
  // being 0.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  int index = 0;
  for (const AssetGroup& group : groups) {
    std::string bytes(static_cast<size_t>(group.size), '\0');
    // `index` runs on across groups while `i` restarts, so a document can mix groups: assets 0 to
    // 49 go to doc-0 and asset 50 opens doc-1.
    for (int i = 0; i < group.count; ++i, ++index) {
      fillRandom(bytes.data(), bytes.size(), state);
      SyntheticAsset asset{lumaro::sha256Hex(bytes), group.mime, group.size,
                           "doc-" + std::to_string(index / 50)};
      const std::string path = mediaDir + "/" + asset.id;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      // A short write counts as a failure, and close is checked too because it can report a late
      // write error.
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
          ::close(fd) != 0)
        fail("cannot write " + path);
      package.assets.push_back(std::move(asset));
    }
  }

  std::ofstream out(runtimeFile, std::ios::trunc);
  out << snapshotEnvelope(package);
  if (!out.good()) fail("cannot write " + runtimeFile);
  return package;
}

}  // namespace bench
