// What the preparation refuses before it downloads: bad arguments, a snapshot that does not
// decode or is of another package, and media items that are not valid.
#include <cctype>
#include <filesystem>

#include "preparation_fixture.h"

namespace lumaro {
namespace {

TEST_F(PreparationTest, RejectsBadArgumentsWithoutARequestAndEmptiesReady) {
  servePackage(remote, kSession, {{"d1", {kWav}}});
  ASSERT_TRUE(prepare());
  ASSERT_EQ(served(kWav.id), 200);
  // Taken after the first preparation has cached the asset, so that a repeated preparation costs
  // one request, for the snapshot.
  const size_t requestsBefore = remote.requests().size();

  // An upper-case digit makes the hash invalid; the cases also try it one digit too short and one
  // too long. A token with a line break is refused like an empty one, with the same message.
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
    // Without publishing again, the 404 below would prove nothing after the first case, as its
    // refused call has already emptied the published set.
    ASSERT_TRUE(prepare());  // publish again
    auto result = prepare(c.sessionId, c.hash, c.token);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "session authorization is required");
    EXPECT_EQ(served(kWav.id), 404);
  }
  // The count rises by one for each case, eight in total, so the refused calls themselves sent
  // nothing.
  EXPECT_EQ(remote.requests().size(), requestsBefore + std::size(cases));  // the re-publications
}

TEST_F(PreparationTest, DecodesAtMostSixteenMebibytesOfSnapshot) {
  // The padding replaces no byte of the value: size - 1 bytes, then limit - size spaces, then the
  // closing brace give exactly the limit. For a value of 200 bytes that is 199 + 16777016 + 1 =
  // 16777216.
  const size_t limit = 16 * 1024 * 1024;
  std::string compact = snapshotEnvelope(kSession, kContentHash, {}).dump();
  // Whitespace inside the value, so that the limit decides.
  std::string exactlyAtLimit =
      compact.substr(0, compact.size() - 1) + std::string(limit - compact.size(), ' ') + "}";
  std::string overLimit =
      compact.substr(0, compact.size() - 1) + std::string(limit + 1 - compact.size(), ' ') + "}";
  // Reading stops at the end of the first JSON value, so trailing bytes are no error. Text cut to
  // 40 characters is reported at column 41, one past its end. Type errors give the full path to
  // the field, with array indexes, and absent fields are not reported before the wrong type is.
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
      // Just the start of the message is compared, because what follows the position in a syntax
      // error is left open.
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().starts_with(c.errorPrefix)) << result.error();
    }
  }
}

TEST_F(PreparationTest, RefusesASnapshotOfAnotherPackage) {
  std::string otherHash = kContentHash;
  // Changing the last digit keeps the hash well formed, so the refusal can come from the
  // comparison alone.
  otherHash[63] = 'd';
  // Each variant below starts from this valid envelope and changes one thing, so a refusal has one
  // possible cause.
  json valid = snapshotEnvelope(kSession, kContentHash, {});
  json failed = valid;
  failed["code"] = "FAILED";
  json otherSession = valid;
  otherSession["data"]["session"]["gameSessionId"] = 8;
  json otherPackage = valid;
  otherPackage["data"]["package"]["contentHash"] = otherHash;
  // Null data and a wholly null envelope decode without error and are then refused as a changed
  // package, unlike the array envelope of the previous test, which is a decoding error.
  json noData = {{"code", "SUCCESS"}, {"data", nullptr}};
  json nothing = nullptr;
  for (const json& envelope : {failed, otherSession, otherPackage, noData, nothing}) {
    SCOPED_TRACE(envelope.dump());
    serveSnapshot(envelope);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "locked session package changed");
  }
  // The package is compared before the media list is used, so no asset was requested in any of the
  // cases.
  EXPECT_EQ(mediaRequests(), 0u);
}

TEST_F(PreparationTest, RefusesInvalidMediaAfterPreparingTheAssetsBeforeIt) {
  std::string upperId = kPng.id;
  for (char& c : upperId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The faulty item stands between two good ones. Types are compared exactly, without case folding
  // or parameters, and a missing type counts as unsupported. Sizes run from 1 up to 64 MiB:
  // 67108864 is still accepted and 67108865 is not.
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
    // Removes the copy left by the previous case, so that finding the file afterwards shows it was
    // downloaded in this one.
    std::filesystem::remove(service->root() + "/" + kWav.id);
    remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes});
    serveMedia(json::array({kWav.json(), c.bad, kJpeg.json()}));
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // Items are checked one at a time as they are reached: the first is stored, the second stops
    // the run, the third is never fetched. The total of 3 still counts the whole list, and the
    // stored file is not served because the preparation failed.
    EXPECT_TRUE(cached(kWav));
    EXPECT_FALSE(cached(kJpeg));
    auto progress = service->PreparationProgress();
    EXPECT_EQ(progress.Completed, 1);
    EXPECT_EQ(progress.Total, 3);
    EXPECT_EQ(served(kWav.id), 404);
  }
}

}  // namespace
}  // namespace lumaro
