// A preparation in time: cancelled by a release during its download, run one after the
// other, stopped at its deadline.
#include <chrono>
#include <future>

#include "preparation_fixture.h"

namespace lumaro {
namespace {

using namespace std::chrono_literals;

TEST_F(PreparationTest, ReleaseDuringADownloadCancelsItAndTheNextPreparationStartsAfresh) {
  servePackage(remote, kSession, {{"d1", {kPng, kWav, kJpeg}}});
  // Replaces the reply set up by servePackage, so it must come after it. The stalling asset is the
  // second of three, which leaves one finished and one not yet begun.
  remote.route(mediaPath(kSession, "d1", kWav.id),
               FakeReply{.body = kWav.bytes, .stallAfter = 1000});

  auto running = std::async(std::launch::async, [&] { return prepare(); });
  // Waits until the download is really under way; a release sent earlier could come before the
  // preparation and cancel nothing.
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
  // The first asset was downloaded in full but is not served, because assets are published
  // together when the preparation succeeds.
  EXPECT_EQ(served(kPng.id), 404);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(service->PreparationProgress().Completed, 1);

  // The stalling reply is replaced, or the second attempt would hang at the same place.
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
  // One snapshot request so far, from the first preparation; the second would begin with its own.
  EXPECT_EQ(remote.requestCount(runtimePath(kSession)), 1u);

  // The full reply must be in place before the stall is released, since the second preparation may
  // start as soon as the first fails.
  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes});
  remote.releaseStalls();  // the first download's connection closes early
  auto firstResult = first.get();
  ASSERT_FALSE(firstResult);
  EXPECT_EQ(firstResult.error(), "download of " + kWav.id +
                                     " interrupted: connection closed before the end of the body");
  // The failure of the first must free the way for the second, which fetches its own snapshot and
  // succeeds.
  auto secondResult = second.get();
  ASSERT_TRUE(secondResult) << secondResult.error();
  EXPECT_EQ(remote.requestCount(runtimePath(kSession)), 2u);
  EXPECT_EQ(served(kWav.id), 200);
}

TEST_F(PreparationTest, StopsAtThePreparationDeadline) {
  // Replaces the fixture's service by one with a short deadline. The download stalls after 10
  // bytes and is never released, so the deadline is what ends it.
  service = makeService(DesktopServiceOptions{.preparationDeadline = 300ms});
  servePackage(remote, kSession, {{"d1", {kWav}}});
  remote.route(mediaPath(kSession, "d1", kWav.id), FakeReply{.body = kWav.bytes, .stallAfter = 10});
  auto result = prepare();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "preparation deadline exceeded");
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace lumaro
