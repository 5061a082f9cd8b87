// The remote side failing a preparation: error statuses and redirects, downloads cut short,
// too long or with other bytes (no temporary file left behind), and a service that is not
// there.
#include <filesystem>

#include "preparation_fixture.h"

namespace lumaro {
namespace {

// Every case starts from a complete working package and then overrides one route, so the error can
// come only from the reply under test. A reply left as {} keeps the working route, because only a
// status other than 200 is installed.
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
    // The package goes in first because the overrides below must replace its routes; served
    // afterwards, it would put the good replies back.
    servePackage(remote, kSession, {{"d1", {kWav}}});
    if (c.runtime.status != 200) remote.route(runtimePath(kSession), c.runtime);
    if (c.media.status != 200) remote.route(mediaPath(kSession, "d1", kWav.id), c.media);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // A failed preparation must publish nothing, so the asset's local path answers 404.
    EXPECT_EQ(served(kWav.id), 404);
    // The Location points at this same remote, so a redirect that was followed would show up in
    // its request count.
    EXPECT_EQ(remote.requestCount("/elsewhere"), 0u);
  }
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
    // The PNG is listed before the failing WAV, so it is already stored when the error occurs.
    // That is why it stays cached and Completed is 1 in every round, including later rounds that
    // find it on disk.
    servePackage(remote, kSession, {{"d1", {kPng, kWav}}});
    remote.route(mediaPath(kSession, "d1", kWav.id), c.reply);
    auto result = prepare();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(leftovers().empty());
    // The final name is checked as well as the temporary ones, since wrong bytes must not reach
    // the place where valid files are looked up.
    EXPECT_FALSE(std::filesystem::exists(service->root() + "/" + kWav.id));
    EXPECT_TRUE(cached(kPng));
    EXPECT_EQ(service->PreparationProgress().Completed, 1);
  }
}

TEST_F(PreparationTest, ReportsAnUnreachableService) {
  uint16_t closedPort;
  {
    // The fake service picks a port and gives it up at the end of this block, so the address is
    // well formed but nobody listens there.
    FakeRemoteService closed;
    closedPort = closed.port();
  }
  // A separate service is needed because the fixture's own one is tied to the running remote.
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
