/*
 * Calls the desktop service's operations through their JSON bindings and checks what the binding
 * layer adds. Arguments are checked for shape, count and type before the operation runs, results
 * come back as JSON, and an operation's own error keeps its text. The tests go through the
 * fixture's run, which looks an operation up by its full name, and a fake remote supplies packages
 * and records requests.
 */
#include "bound_operations.h"

#include <gtest/gtest.h>

#include "audio_cache.h"
#include "bound_service_fixture.h"
#include "fake_package.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

using nlohmann::json;
using testing::kContentHash;

using BoundOperationsTest = testing::BoundServiceFixture;

TEST_F(BoundOperationsTest, RefusesWrongArgumentsBeforeRunningTheOperation) {
  struct Case {
    std::string name;
    json args;
    std::string error;
  } cases[] = {
      {kPrepare, json::array({7, kContentHash}), "PrepareResources expects 3 arguments, got 2"},
      {kPrepare, json::array({7, kContentHash, "t", 1}),
       "PrepareResources expects 3 arguments, got 4"},
      {kPrepare, json::object(), "PrepareResources expects its arguments as a list"},
      {kPrepare, json::array({"7", kContentHash, "t"}),
       "first argument of PrepareResources (sessionId) must be a 64-bit integer"},
      {kPrepare, json::array({7.5, kContentHash, "t"}),
       "first argument of PrepareResources (sessionId) must be a 64-bit integer"},
      {kPrepare, json::array({18446744073709551615ull, kContentHash, "t"}),
       "first argument of PrepareResources (sessionId) must be a 64-bit integer"},
      {kPrepare, json::array({7, nullptr, "t"}),
       "second argument of PrepareResources (contentHash) must be a string"},
      {kPrepare, json::array({7, kContentHash, 5}),
       "third argument of PrepareResources (token) must be a string"},
      {kProgress, json::array({1}), "PreparationProgress expects 0 arguments, got 1"},
      {kRelease, json::array({true}), "ReleaseResources expects 0 arguments, got 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    auto result = run(c.name, c.args);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  // No request went out, so the refusals came before any download could start.
  EXPECT_TRUE(remote.requests().empty());
}

TEST_F(BoundOperationsTest, RunsTheOperationsWithJsonResults) {
  EXPECT_TRUE(bound.count(kPrepare) && bound.count(kProgress) && bound.count(kRelease));
  // Only the fully qualified name is bound; without the "host." prefix there is no entry.
  EXPECT_FALSE(bound.count("DesktopService.PrepareResources"));

  auto progress = run(kProgress, json::array());
  ASSERT_TRUE(progress);
  EXPECT_EQ(*progress, json::parse(R"({"completed":0,"total":0})"));

  auto asset = testing::makeAsset("sound", "audio/wav");
  testing::servePackage(remote, 9, {{"d", {asset}}});
  auto prepared = run(kPrepare, json::array({9, kContentHash, "tok"}));
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(*prepared, json({{asset.id, "/desktop-media/" + asset.id}}));
  // Null passes for an empty argument list when an operation takes none.
  EXPECT_EQ(*run(kProgress, nullptr), json::parse(R"({"completed":1,"total":1})"));

  auto released = run(kRelease, json::array());
  ASSERT_TRUE(released);
  EXPECT_TRUE(released->is_null());
  // This path was handed out by the preparation above, and releasing has to make it stop working.
  HttpRequest request{.method = "GET", .path = "/desktop-media/" + asset.id};
  EXPECT_EQ(service->serveMedia(request).status, 404);
}

TEST_F(BoundOperationsTest, PassesTheOperationsErrorThroughUnchanged) {
  // A session id of 0 passes the type check as an integer, so this error comes from the operation
  // and not from the binding.
  auto result = run(kPrepare, json::array({0, kContentHash, "tok"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "session authorization is required");
  remote.route(testing::runtimePath(4), testing::FakeReply{.status = 503});
  auto remoteFailure = run(kPrepare, json::array({4, kContentHash, "tok"}));
  ASSERT_FALSE(remoteFailure);
  EXPECT_EQ(remoteFailure.error(), "online resource request failed: HTTP 503");
}

}  // namespace
}  // namespace lumaro
