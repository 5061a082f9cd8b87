#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "audio_cache.h"
#include "fake_package.h"
#include "media_cache.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

using namespace std::chrono_literals;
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

constexpr int64_t kSession = 7;

const FixtureAsset kWav = makeAsset(patternBytes(150'000, 1), "audio/wav");
const FixtureAsset kPng = makeAsset(patternBytes(40'000, 2), "image/png");
const FixtureAsset kJpeg = makeAsset(patternBytes(1, 3), "image/jpeg");
const FixtureAsset kWebp = makeAsset(patternBytes(70'001, 4), "image/webp");

json assetJson(const std::string& id, const std::string& mime, int64_t size) {
  return {{"assetId", id}, {"mimeType", mime}, {"byteSize", size}};
}

class PreparationTest : public ::testing::Test {
 protected:
  void SetUp() override { service = makeService(DesktopServiceOptions{}); }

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

  void serveSnapshot(const json& envelope) {
    remote.route(runtimePath(kSession), FakeReply{.body = envelope.dump()});
  }
  // One document "d1" listing the given media items.
  void serveMedia(const json& media) {
    serveSnapshot(snapshotEnvelope(kSession, kContentHash, {FixtureDocument{"d1", media}}));
  }

  int served(const std::string& id) {
    HttpRequest request{.method = "GET", .path = "/desktop-media/" + id};
    return service->serveMedia(request).status;
  }

  size_t mediaRequests() {
    size_t count = 0;
    for (const auto& request : remote.requests())
      count += request.path.find("/media/") != std::string::npos;
    return count;
  }

  bool cached(const FixtureAsset& asset) {
    return validMediaFile(service->root() + "/" + asset.id, asset.id, asset.mime, asset.size());
  }

  std::vector<std::string> leftovers() {
    return testing::namesWithPrefix(service->root(), ".download-");
  }

  testing::TempDir dir;
  FakeRemoteService remote;
  std::unique_ptr<DesktopService> service;
};

TEST_F(PreparationTest, DownloadsVerifiesAndPublishesEveryAsset) {
  servePackage(remote, kSession, {{"d1", {kWav, kPng}}, {"d2", {kPng, kJpeg}}, {"d3", {}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();

  PreparedMedia expected;
  for (const auto* asset : {&kWav, &kPng, &kJpeg}) {
    expected[asset->id] = "/desktop-media/" + asset->id;
    EXPECT_TRUE(cached(*asset));
    EXPECT_EQ(served(asset->id), 200);
  }
  EXPECT_EQ(*result, expected);
  auto progress = service->PreparationProgress();
  EXPECT_EQ(progress.Completed, 3);
  EXPECT_EQ(progress.Total, 3);

  // The shared asset is fetched once, through the first document that lists it.
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kPng.id)), 1u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d2", kPng.id)), 0u);
  EXPECT_EQ(remote.requests().size(), 4u);
  for (const auto& request : remote.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.authorization, "Bearer token-1");
  }
}

TEST_F(PreparationTest, AnEmptyPackagePreparesNothing) {
  for (const json& documents : {json::array(), json(nullptr), json::array({{{"documentId", "d1"}}}),
                                json::array({{{"documentId", "d1"}, {"media", nullptr}}})}) {
    SCOPED_TRACE(documents.dump());
    json envelope = snapshotEnvelope(kSession, kContentHash, {});
    envelope["data"]["package"]["content"]["documents"] = documents;
    serveSnapshot(envelope);
    auto result = prepare();
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->empty());
    auto progress = service->PreparationProgress();
    EXPECT_EQ(progress.Completed, 0);
    EXPECT_EQ(progress.Total, 0);
  }
}

TEST_F(PreparationTest, RejectsBadArgumentsWithoutARequestAndEmptiesReady) {
  servePackage(remote, kSession, {{"d1", {kWav}}});
  ASSERT_TRUE(prepare());
  ASSERT_EQ(served(kWav.id), 200);
  const size_t requestsBefore = remote.requests().size();

  std::string upper = kContentHash;
  upper[0] = 'C';
  struct Case {
    int64_t sessionId;
    std::string hash;
    std::string token;
  } cases[] = {
      {0, kContentHash, "t"},
      {-5, kContentHash, "t"},
      {0, "bad", ""},
      {kSession, upper, "t"},
      {kSession, kContentHash.substr(1), "t"},
      {kSession, kContentHash + "c", "t"},
      {kSession, kContentHash, ""},
      {kSession, kContentHash, "t\r\nX-Injected: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sessionId) + " " + c.hash + " " + c.token);
    ASSERT_TRUE(prepare());  // publish again
    auto result = prepare(c.sessionId, c.hash, c.token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "session authorization is required");
    EXPECT_EQ(served(kWav.id), 404);
  }
  EXPECT_EQ(remote.requests().size(), requestsBefore + std::size(cases));  // the re-publications
}

TEST_F(PreparationTest, ReportsRemoteStatusesAndRefusesRedirects) {
  struct Case {
    const char* name;
    FakeReply runtime;
    FakeReply media;
    std::string error;
  } cases[] = {
      {"runtime 204", {.status = 204}, {}, "online resource request failed: HTTP 204"},
      {"runtime 500",
       {.status = 500, .body = "{}"},
       {},
       "online resource request failed: HTTP 500"},
      {"runtime 302",
       {.status = 302, .headers = {{"Location", "/elsewhere"}}},
       {},
       "resource redirects are not allowed"},
      {"media 404", {}, {.status = 404}, "online resource request failed: HTTP 404"},
      {"media 302",
       {},
       {.status = 302, .headers = {{"Location", "/elsewhere"}}},
       "resource redirects are not allowed"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    servePackage(remote, kSession, {{"d1", {kWav}}});
    if (c.runtime.status != 200) remote.route(runtimePath(kSession), c.runtime);
    if (c.media.status != 200) remote.route(mediaPath(kSession, "d1", kWav.id), c.media);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(served(kWav.id), 404);
    EXPECT_EQ(remote.requestCount("/elsewhere"), 0u);
  }
}

TEST_F(PreparationTest, DecodesAtMostSixteenMebibytesOfSnapshot) {
  const size_t limit = 16 * 1024 * 1024;
  std::string compact = snapshotEnvelope(kSession, kContentHash, {}).dump();
  // Whitespace inside the value, so that the limit decides.
  std::string exactlyAtLimit =
      compact.substr(0, compact.size() - 1) + std::string(limit - compact.size(), ' ') + "}";
  std::string overLimit =
      compact.substr(0, compact.size() - 1) + std::string(limit + 1 - compact.size(), ' ') + "}";
  struct Case {
    const char* name;
    std::string body;
    std::string errorPrefix;  // empty: success
  } cases[] = {
      {"exactly 16 MiB", exactlyAtLimit, ""},
      {"one byte over", overLimit, "invalid runtime snapshot: larger than 16 MiB"},
      {"trailing bytes after the value", compact + " trailing", ""},
      {"cut JSON", compact.substr(0, 40),
       "invalid runtime snapshot: parse error at line 1, column 41: syntax error"},
      {"not JSON", "<html>", "invalid runtime snapshot: parse error at line 1, column 1"},
      {"empty body", "", "invalid runtime snapshot: parse error at line 1, column 1"},
      {"session id as text", R"({"code":"SUCCESS","data":{"session":{"gameSessionId":"7"}}})",
       "invalid runtime snapshot: data.session.gameSessionId is not an integer"},
      {"fractional session id", R"({"code":"SUCCESS","data":{"session":{"gameSessionId":7.5}}})",
       "invalid runtime snapshot: data.session.gameSessionId is not an integer"},
      {"documents as object",
       R"({"code":"SUCCESS","data":{"package":{"content":{"documents":{}}}}})",
       "invalid runtime snapshot: data.package.content.documents is not an array"},
      {"byte size as text",
       R"({"data":{"package":{"content":{"documents":[{"media":[{"byteSize":"1"}]}]}}}})",
       "invalid runtime snapshot: data.package.content.documents[0].media[0].byteSize is not an "
       "integer"},
      {"envelope as array", "[]", "invalid runtime snapshot: the envelope is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    remote.route(runtimePath(kSession), FakeReply{.body = c.body});
    auto result = prepare();
    if (c.errorPrefix.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().starts_with(c.errorPrefix)) << result.error();
    }
  }
}

TEST_F(PreparationTest, RefusesASnapshotOfAnotherPackage) {
  std::string otherHash = kContentHash;
  otherHash[63] = 'd';
  json valid = snapshotEnvelope(kSession, kContentHash, {});
  json failed = valid;
  failed["code"] = "FAILED";
  json otherSession = valid;
  otherSession["data"]["session"]["gameSessionId"] = 8;
  json otherPackage = valid;
  otherPackage["data"]["package"]["contentHash"] = otherHash;
  json noData = {{"code", "SUCCESS"}, {"data", nullptr}};
  json nothing = nullptr;
  for (const json& envelope : {failed, otherSession, otherPackage, noData, nothing}) {
    SCOPED_TRACE(envelope.dump());
    serveSnapshot(envelope);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "locked session package changed");
  }
  EXPECT_EQ(mediaRequests(), 0u);
}

TEST_F(PreparationTest, RefusesInvalidMediaAfterPreparingTheAssetsBeforeIt) {
  std::string upperId = kPng.id;
  for (char& c : upperId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    json bad;
    std::string error;
  } cases[] = {
      {"type in upper case", assetJson(kPng.id, "image/PNG", 10), "unsupported locked media type"},
      {"type with parameters", assetJson(kPng.id, "audio/wav; rate=8000", 10),
       "unsupported locked media type"},
      {"image/jpg", assetJson(kPng.id, "image/jpg", 10), "unsupported locked media type"},
      {"no type", {{"assetId", kPng.id}, {"byteSize", 10}}, "unsupported locked media type"},
      {"upper-case id", assetJson(upperId, "image/png", 10), "invalid locked media asset"},
      {"short id", assetJson(kPng.id.substr(1), "image/png", 10), "invalid locked media asset"},
      {"size 0", assetJson(kPng.id, "image/png", 0), "invalid locked media asset"},
      {"negative size", assetJson(kPng.id, "image/png", -1), "invalid locked media asset"},
      {"size 64 MiB + 1", assetJson(kPng.id, "image/png", 67'108'865),
       "invalid locked media asset"},
      // Accepted by validation; the missing remote file shows the request was made.
      {"size 64 MiB", assetJson(kPng.id, "image/png", 67'108'864),
       "online resource request failed: HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(service->root() + "/" + kWav.id);
    remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes});
    serveMedia(json::array({kWav.json(), c.bad, kJpeg.json()}));
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(cached(kWav));
    EXPECT_FALSE(cached(kJpeg));
    auto progress = service->PreparationProgress();
    EXPECT_EQ(progress.Completed, 1);
    EXPECT_EQ(progress.Total, 3);
    EXPECT_EQ(served(kWav.id), 404);
  }
}

TEST_F(PreparationTest, CountsADuplicatedAssetOnceAndRefusesConflictingMetadata) {
  servePackage(remote, kSession, {{"d1", {kWav}}, {"d2", {kWav, kPng}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->size(), 2u);
  EXPECT_EQ(service->PreparationProgress().Total, 2);
  EXPECT_EQ(service->PreparationProgress().Completed, 2);
  EXPECT_EQ(mediaRequests(), 2u);

  for (const json& conflicting : {assetJson(kPng.id, "image/webp", kPng.size()),
                                  assetJson(kPng.id, "image/png", kPng.size() + 1)}) {
    SCOPED_TRACE(conflicting.dump());
    serveSnapshot(snapshotEnvelope(kSession, kContentHash,
                                   {FixtureDocument{"d1", json::array({kPng.json()})},
                                    FixtureDocument{"d2", json::array({conflicting})}}));
    auto conflict = prepare();
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(), "conflicting locked media metadata");
    EXPECT_EQ(service->PreparationProgress().Completed, 1);
    EXPECT_EQ(service->PreparationProgress().Total, 1);
  }
}

TEST_F(PreparationTest, ReusesValidCachedFilesAndReplacesAlteredOnes) {
  servePackage(remote, kSession, {{"d1", {kWav, kPng, kWebp}}});
  ASSERT_TRUE(prepare());
  ASSERT_EQ(mediaRequests(), 3u);

  std::string altered = kPng.bytes;
  altered[5] ^= 1;
  testing::writeFile(service->root() + "/" + kPng.id, altered);
  auto again = prepare();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->size(), 3u);
  EXPECT_EQ(service->PreparationProgress().Completed, 3);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kWav.id)), 1u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kPng.id)), 2u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kWebp.id)), 1u);
  EXPECT_TRUE(cached(kPng));
}

TEST_F(PreparationTest, FailsOnBadDownloadsAndLeavesNoTemporaryFile) {
  const std::string port = std::to_string(remote.port());
  struct Case {
    const char* name;
    FakeReply reply;
    std::string error;
  } cases[] = {
      {"connection dropped mid-body",
       {.body = kWav.bytes, .dropAfter = 60'000},
       "download of " + kWav.id + " interrupted: connection closed before the end of the body"},
      {"longer than announced in the snapshot",
       {.body = kWav.bytes + "x"},
       "downloaded media size or SHA-256 mismatch"},
      {"shorter than announced in the snapshot",
       {.body = kWav.bytes.substr(2)},
       "downloaded media size or SHA-256 mismatch"},
      {"close-delimited, longer",
       {.body = kWav.bytes + std::string(50'000, 'x'), .closeDelimited = true},
       "downloaded media size or SHA-256 mismatch"},
      {"other bytes of the same size",
       {.body = patternBytes(kWav.bytes.size(), 99)},
       "downloaded media size or SHA-256 mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    servePackage(remote, kSession, {{"d1", {kPng, kWav}}});
    remote.route(mediaPath(kSession, "d1", kWav.id), c.reply);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_FALSE(std::filesystem::exists(service->root() + "/" + kWav.id));
    EXPECT_TRUE(cached(kPng));
    EXPECT_EQ(service->PreparationProgress().Completed, 1);
  }
}

TEST_F(PreparationTest, EncodesTheDocumentIdAsOnePathSegment) {
  servePackage(remote, kSession, {{"a/b c", {kWav}}, {"..", {kPng}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "a%2Fb%20c", kWav.id)), 1u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "%2E%2E", kPng.id)), 1u);
}

TEST_F(PreparationTest, ReleaseDuringADownloadCancelsItAndTheNextPreparationStartsAfresh) {
  servePackage(remote, kSession, {{"d1", {kPng, kWav, kJpeg}}});
  remote.route(mediaPath(kSession, "d1", kWav.id),
               FakeReply{.body = kWav.bytes, .stallAfter = 1000});

  auto running = std::async(std::launch::async, [&] { return prepare(); });
  ASSERT_TRUE(remote.waitForStalls(1, 20s));
  // Progress is readable while the download stalls.
  auto progress = service->PreparationProgress();
  EXPECT_EQ(progress.Completed, 1);
  EXPECT_EQ(progress.Total, 3);

  service->ReleaseResources();
  ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
  auto result = running.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "preparation cancelled");
  EXPECT_EQ(served(kPng.id), 404);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(service->PreparationProgress().Completed, 1);

  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes});
  auto next = prepare();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->size(), 3u);
  EXPECT_EQ(served(kWav.id), 200);
}

TEST_F(PreparationTest, PreparationsRunOneAfterTheOther) {
  servePackage(remote, kSession, {{"d1", {kWav}}});
  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes, .stallAfter = 10});
  auto first = std::async(std::launch::async, [&] { return prepare(); });
  ASSERT_TRUE(remote.waitForStalls(1, 20s));

  auto second = std::async(std::launch::async, [&] { return prepare(); });
  // While the first one holds the preparation, the second sends nothing.
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(remote.requestCount(runtimePath(kSession)), 1u);

  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes});
  remote.releaseStalls();  // the first download's connection closes early
  auto firstResult = first.get();
  ASSERT_FALSE(firstResult);
  EXPECT_EQ(firstResult.error(), "download of " + kWav.id +
                                     " interrupted: connection closed before the end of the body");
  auto secondResult = second.get();
  ASSERT_TRUE(secondResult) << secondResult.error();
  EXPECT_EQ(remote.requestCount(runtimePath(kSession)), 2u);
  EXPECT_EQ(served(kWav.id), 200);
}

TEST_F(PreparationTest, StopsAtThePreparationDeadline) {
  service = makeService(DesktopServiceOptions{.preparationDeadline = 300ms});
  servePackage(remote, kSession, {{"d1", {kWav}}});
  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes, .stallAfter = 10});
  auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "preparation deadline exceeded");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(PreparationTest, ReportsAnUnreachableService) {
  uint16_t closedPort;
  {
    FakeRemoteService closed;
    closedPort = closed.port();
  }
  auto made =
      newDesktopService(dir.file("other"), "http://127.0.0.1:" + std::to_string(closedPort));
  ASSERT_TRUE(made);
  auto result = (*made)->PrepareResources(kSession, kContentHash, "t");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "connection to 127.0.0.1:" + std::to_string(closedPort) +
                                " failed: connection refused");
}

}  // namespace
}  // namespace lumaro
