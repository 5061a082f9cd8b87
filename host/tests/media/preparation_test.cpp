// The session media preparation: every asset of the package downloaded, verified and
// published once, valid cached files kept, a removed cache folder made again, document ids
// sent as one path segment.
#include <filesystem>

#include "preparation_fixture.h"

namespace lumaro {
namespace {

// Four listings name three different assets, since the PNG is in both d1 and d2, and d3 lists
// nothing. Counts and results are therefore by asset and not by listing.
TEST_F(PreparationTest, DownloadsVerifiesAndPublishesEveryAsset) {
  servePackage(remote, kSession, {{"d1", {kWav, kPng}}, {"d2", {kPng, kJpeg}}, {"d3", {}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();

  PreparedMedia expected;
  // The list holds pointers so that the assets with their bytes are not copied.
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
  // Three downloads and the request for the package itself.
  EXPECT_EQ(remote.requests().size(), 4u);
  for (const auto& request : remote.requests()) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.authorization, "Bearer token-1");
  }
}

// An empty list, null, a document without a media field and one whose media is null all count as
// having no assets, and succeed instead of failing as malformed.
TEST_F(PreparationTest, AnEmptyPackagePreparesNothing) {
  for (const json& documents : {json::array(), json(nullptr), json::array({{{"documentId", "d1"}}}),
                                json::array({{{"documentId", "d1"}, {"media", nullptr}}})}) {
    SCOPED_TRACE(documents.dump());
    json envelope = snapshotEnvelope(kSession, kContentHash, {});
    // The helper builds a valid envelope first, and only this field is replaced, so nothing else
    // in it can cause the outcome.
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

TEST_F(PreparationTest, CountsADuplicatedAssetOnceAndRefusesConflictingMetadata) {
  servePackage(remote, kSession, {{"d1", {kWav}}, {"d2", {kWav, kPng}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->size(), 2u);
  EXPECT_EQ(service->PreparationProgress().Total, 2);
  EXPECT_EQ(service->PreparationProgress().Completed, 2);
  EXPECT_EQ(mediaRequests(), 2u);

  // The same id comes back once with another type and once with a size one byte larger; either
  // difference alone is enough to refuse the package.
  for (const json& conflicting : {assetJson(kPng.id, "image/webp", kPng.size()),
                                  assetJson(kPng.id, "image/png", kPng.size() + 1)}) {
    SCOPED_TRACE(conflicting.dump());
    serveSnapshot(snapshotEnvelope(kSession, kContentHash,
                                   {FixtureDocument{"d1", json::array({kPng.json()})},
                                    FixtureDocument{"d2", json::array({conflicting})}}));
    auto conflict = prepare();
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error(), "conflicting locked media metadata");
    // The count restarts with each preparation, so the earlier 2 of 2 is gone. What remains is the
    // PNG from d1, which was taken before the entry in d2 conflicted with it.
    EXPECT_EQ(service->PreparationProgress().Completed, 1);
    EXPECT_EQ(service->PreparationProgress().Total, 1);
  }
}

TEST_F(PreparationTest, ReusesValidCachedFilesAndReplacesAlteredOnes) {
  servePackage(remote, kSession, {{"d1", {kWav, kPng, kWebp}}});
  ASSERT_TRUE(prepare());
  ASSERT_EQ(mediaRequests(), 3u);

  std::string altered = kPng.bytes;
  // Flipping one bit keeps the file's size, so only a check of the content can notice the change.
  altered[5] ^= 1;
  testing::writeFile(service->root() + "/" + kPng.id, altered);
  auto again = prepare();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->size(), 3u);
  EXPECT_EQ(service->PreparationProgress().Completed, 3);
  // Requests add up over both preparations: the intact files stay at one download each, and the
  // altered one has two.
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kWav.id)), 1u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kPng.id)), 2u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "d1", kWebp.id)), 1u);
  EXPECT_TRUE(cached(kPng));
}

TEST_F(PreparationTest, RecreatesACacheFolderRemovedSinceTheLastPreparation) {
  servePackage(remote, kSession, {{"d1", {kWav, kPng}}});
  const std::string root = service->root();
  const std::string parent = std::filesystem::path(root).parent_path();
  // The first round removes only the cache folder and the second its parent too, so the
  // preparation has to create more than one level.
  for (const std::string& removed : {root, parent}) {
    SCOPED_TRACE(removed);
    ASSERT_TRUE(prepare());
    // The log of requests carries over between rounds, so each round compares with its own
    // starting count. Both assets have to be fetched again, which adds 2.
    const size_t downloadsBefore = mediaRequests();
    std::filesystem::remove_all(removed);

    auto again = prepare();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->size(), 2u);
    EXPECT_EQ(mediaRequests(), downloadsBefore + 2);
    // A folder made anew is open to its owner alone.
    EXPECT_EQ(testing::permissionBits(root), 0700);
    EXPECT_TRUE(cached(kWav));
    EXPECT_TRUE(cached(kPng));
    EXPECT_EQ(served(kPng.id), 200);
  }
  // A folder that is there is left as it is: on a read-only disk, changing its mode would fail
  // the preparation with another error than the one of writing into it.
  std::filesystem::permissions(root, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
  ASSERT_TRUE(prepare());
  // 0750 is the owner's full access plus reading and entering for the group, as set above. A
  // preparation that reset the mode would show 0700 here.
  EXPECT_EQ(testing::permissionBits(root), 0750);
}

// A raw slash would split "a/b c" into two segments, and ".." would be taken as the parent folder
// when the path is normalized. Dots normally need no escaping in a URL, so this id has to be
// encoded on purpose, as "%2E%2E".
TEST_F(PreparationTest, EncodesTheDocumentIdAsOnePathSegment) {
  servePackage(remote, kSession, {{"a/b c", {kWav}}, {"..", {kPng}}});
  auto result = prepare();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "a%2Fb%20c", kWav.id)), 1u);
  EXPECT_EQ(remote.requestCount(mediaPath(kSession, "%2E%2E", kPng.id)), 1u);
}

}  // namespace
}  // namespace lumaro
