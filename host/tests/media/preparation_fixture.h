// The fixture of the session media preparation tests: a desktop service over a temporary
// cache folder, preparing packages that a fake remote service serves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_cache.h"
#include "fake_package.h"
#include "media_cache.h"
#include "temp_dir.h"

namespace lumaro {

using nlohmann::json;
using testing::FakeRemoteService;
using testing::FakeReply;
using testing::FixtureAsset;
using testing::FixtureDocument;
using testing::kContentHash;
using testing::makeAsset;
using testing::mediaPath;
using testing::PackageDocument;
using testing::patternBytes;
using testing::runtimePath;
using testing::servePackage;
using testing::snapshotEnvelope;

inline constexpr int64_t kSession = 7;

// Each asset has its own second argument to patternBytes, so the contents differ even where sizes
// might agree. The sizes run from a single byte to 150,000.
inline const FixtureAsset kWav = makeAsset(patternBytes(150'000, 1), "audio/wav");
inline const FixtureAsset kPng = makeAsset(patternBytes(40'000, 2), "image/png");
inline const FixtureAsset kJpeg = makeAsset(patternBytes(1, 3), "image/jpeg");
inline const FixtureAsset kWebp = makeAsset(patternBytes(70'001, 4), "image/webp");

// Builds an entry by hand, so a test can pair a real id with a type or size that contradicts the
// asset, such as kPng.size() + 1.
inline json assetJson(const std::string& id, const std::string& mime, int64_t size) {
  return {{"assetId", id}, {"mimeType", mime}, {"byteSize", size}};
}

class PreparationTest : public ::testing::Test {
 protected:
  void SetUp() override { service = makeService(DesktopServiceOptions{}); }

  // Uses EXPECT rather than ASSERT because a fatal assertion cannot return from a function that
  // has a result. On failure the test is marked failed and the pointer is null.
  std::unique_ptr<DesktopService> makeService(DesktopServiceOptions options) {
    auto made = newDesktopService(dir.file("cache/media"), remote.baseUrl(), options);
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
  }

  Result<PreparedMedia> prepare(int64_t sessionId = kSession,
                                const std::string& hash = kContentHash,
                                const std::string& token = "token-1") {
    return service->PrepareResources(sessionId, hash, token);
  }

  // Replaces only the runtime reply; media routes set earlier stay as they are.
  void serveSnapshot(const json& envelope) {
    remote.route(runtimePath(kSession), FakeReply{.body = envelope.dump()});
  }
  // One document "d1" listing the given media items.
  void serveMedia(const json& media) {
    serveSnapshot(snapshotEnvelope(kSession, kContentHash, {FixtureDocument{"d1", media}}));
  }

  // Calls the service's handler directly, so no request reaches the remote and the request counts
  // are not disturbed.
  int served(const std::string& id) {
    HttpRequest request{.method = "GET", .path = "/desktop-media/" + id};
    return service->serveMedia(request).status;
  }

  // Leaves out the runtime request by counting only paths that contain "/media/".
  size_t mediaRequests() {
    size_t count = 0;
    for (const auto& request : remote.requests())
      count += request.path.find("/media/") != std::string::npos;
    return count;
  }

  // Checks the file on disk against id, type and size, independently of what the service has
  // published.
  bool cached(const FixtureAsset& asset) {
    return validMediaFile(service->root() + "/" + asset.id, asset.id, asset.mime, asset.size());
  }

  std::vector<std::string> leftovers() {
    return testing::namesWithPrefix(service->root(), ".download-");
  }

  // Members are destroyed in reverse order: the service goes first, while the remote and the
  // folder it uses still exist.
  testing::TempDir dir;
  FakeRemoteService remote;
  std::unique_ptr<DesktopService> service;
};

}  // namespace lumaro
