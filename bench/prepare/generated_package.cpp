/*
 * Describes a package whose media exist only as seeds, and serves it by generating the bytes anew
 * for each download. A seed is expanded once here to get the SHA-256 that becomes the asset's id,
 * and again in the server's child when that id is requested, so the two passes have to agree byte
 * for byte. The ids must be computed before the server is made, because its table is keyed by
 * them.
 */
#include "generated_package.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "sha256.h"

namespace bench {

namespace {

// Shared by hashing and sending, so that both make the same sequence of fillRandom calls: 2.5 MiB
// goes as 1 MiB, 1 MiB and 512 KiB in either pass.
constexpr size_t kChunk = 1 << 20;

// The seed fills the high half and the index the low half, so seed 5 and index 3 start from
// 0x500000003 plus the constant. The mixing steps can be reversed and so keep distinct inputs
// distinct; the final | 1 makes the result odd, hence never zero.
uint64_t assetSeed(unsigned seed, size_t index) {
  uint64_t z = (static_cast<uint64_t>(seed) << 32) + index + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return (z ^ (z >> 31)) | 1;
}

// The ids of the assets, the bytes of each generated in chunks and hashed.
void computeIds(GeneratedPackage& generated) {
  // Hands each index to exactly one worker, so the ids are written without a lock.
  std::atomic<size_t> next{0};
  auto work = [&] {
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    for (size_t i = next++; i < generated.seeds.size(); i = next++) {
      SyntheticAsset& asset = generated.package.assets[i];
      // A copy, so that the stored seed is still the start of the stream when the server needs it.
      uint64_t state = generated.seeds[i];
      lumaro::Sha256 digest;
      for (int64_t done = 0; done < asset.size;) {
        size_t length = static_cast<size_t>(std::min<int64_t>(kChunk, asset.size - done));
        fillRandom(chunk.get(), length, state);
        digest.update(chunk.get(), length);
        done += static_cast<int64_t>(length);
      }
      asset.id = digest.hex();
    }
  };
  std::vector<std::thread> threads;
  // hardware_concurrency() may return 0 when it is unknown, which the clamp turns into one worker.
  unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
}

struct Served {
  std::string runtime;
  std::map<std::string, std::pair<uint64_t, int64_t>> media;  // id to seed and size
};

// The length is promised before the first byte is made, so after a false return the connection
// cannot be reused.
bool sendGenerated(int fd, uint64_t state, int64_t size) {
  if (!sendAll(fd, answerHead(200, "application/octet-stream", static_cast<size_t>(size))))
    return false;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  for (int64_t sent = 0; sent < size;) {
    size_t length = static_cast<size_t>(std::min<int64_t>(kChunk, size - sent));
    fillRandom(chunk.get(), length, state);
    if (!sendAll(fd, std::string_view(chunk.get(), length))) return false;
    sent += static_cast<int64_t>(length);
  }
  return true;
}

bool answerRequest(int fd, const std::string& path, const Served& served) {
  if (path.ends_with("/runtime"))
    return sendAll(fd, answerHead(200, "application/json", served.runtime.size())) &&
           sendAll(fd, served.runtime);
  // Skips the 7 characters of "/media/": a path ending in "/media/ab12" looks up "ab12". The
  // session and document parts are not checked.
  if (size_t media = path.rfind("/media/"); media != std::string::npos) {
    if (auto found = served.media.find(path.substr(media + 7)); found != served.media.end())
      return sendGenerated(fd, found->second.first, found->second.second);
  }
  const std::string_view missing = "404 page not found";
  return sendAll(fd, answerHead(404, "text/plain", missing.size())) && sendAll(fd, missing);
}

std::shared_ptr<const Served> servedOf(const GeneratedPackage& generated) {
  auto served = std::make_shared<Served>();
  served->runtime = snapshotEnvelope(generated.package);
  for (size_t i = 0; i < generated.seeds.size(); ++i) {
    const SyntheticAsset& asset = generated.package.assets[i];
    served->media.emplace(asset.id, std::make_pair(generated.seeds[i], asset.size));
  }
  return served;
}

}  // namespace

GeneratedPackage describeGeneratedPackage(int64_t sessionId, const std::vector<AssetGroup>& groups,
                                          unsigned seed) {
  GeneratedPackage generated;
  generated.package.sessionId = sessionId;
  generated.package.contentHash = lumaro::sha256Hex("generated package " + std::to_string(seed));
  for (const AssetGroup& group : groups) {
    for (int i = 0; i < group.count; ++i) {
      const size_t index = generated.seeds.size();
      // The index runs on across groups, so a document can mix them: after 158 assets of one
      // group, number 158 of the next still joins doc-3.
      generated.package.assets.push_back(
          SyntheticAsset{"", group.mime, group.size, "doc-" + std::to_string(index / 50)});
      generated.seeds.push_back(assetSeed(seed, index));
    }
  }
  computeIds(generated);
  return generated;
}

// The table is built while the arguments are evaluated, thus before the fork, and the child
// inherits it. Its threads share it without a lock because it is const.
GeneratedPackageServer::GeneratedPackageServer(const GeneratedPackage& generated)
    : server_([] { return std::string("ready"); },
              [served = servedOf(generated)](int fd) {
                std::string input, path;
                while (nextRequestPath(fd, input, path) && answerRequest(fd, path, *served)) {
                }
                ::close(fd);
              }) {}

}  // namespace bench
