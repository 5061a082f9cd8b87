/*
 * Drives a DesktopService through its life: creating its folder, publishing a package, serving the
 * files and releasing them. PrepareResources downloads from a fake remote service into the root
 * folder and publishes the assets; serveMedia then answers for published ids and checks the file
 * on disk again at each request. Release withdraws the ids but leaves the files. Several tests
 * therefore change the folder behind the service's back, to tell what depends on the published set
 * from what depends on the disk.
 */
#include "audio_cache.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "fake_package.h"
#include "service_fixture.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

using testing::FakeRemoteService;
using testing::FixtureAsset;
using testing::kContentHash;
using testing::makeAsset;
using testing::patternBytes;
using testing::permissionBits;
using testing::servePackage;
using testing::TempDir;

// Reads the body in pieces until the reader returns zero or a negative value. A read error ends
// the loop like the end of the body, so it shows up as a short body in the comparison.
std::string bodyOf(const HttpResponse& response) {
  BodyReader reader(response.body);
  std::string out;
  char buffer[8192];
  for (;;) {
    int64_t got = reader.read(buffer, sizeof buffer);
    if (got <= 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

// The placeholder keeps an absent header distinct from one that is present but empty.
std::string headerOf(const HttpResponse& response, const char* name) {
  const std::string* value = findHeader(response.headers, name);
  return value ? *value : "<none>";
}

TEST(NewDesktopServiceTest, CreatesTheFolderPrivateAndTightensAnExistingOne) {
  TempDir dir;
  const std::string nested = dir.file("a/b/media");
  auto created = newDesktopService(nested, "http://127.0.0.1:1");
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_EQ(permissionBits(nested), 0700);
  EXPECT_EQ((*created)->root(), nested);

  const std::string existing = dir.file("open");
  // The folder exists beforehand with access for group and others, which the service must take
  // away instead of accepting the folder as it is.
  ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);
  ASSERT_TRUE(newDesktopService(existing, "http://127.0.0.1:1"));
  EXPECT_EQ(permissionBits(existing), 0700);
}

// The error names the path component that got in the way, not the folder asked for: for
// "file/media" it is "file", because a regular file cannot hold a subfolder.
TEST(NewDesktopServiceTest, ReturnsTheFileSystemError) {
  TempDir dir;
  testing::writeFile(dir.file("file"), "x");
  auto underFile = newDesktopService(dir.file("file/media"), "http://127.0.0.1:1");
  ASSERT_FALSE(underFile);
  EXPECT_EQ(underFile.error(), "mkdir " + dir.file("file") + ": not a directory");
  auto isFile = newDesktopService(dir.file("file"), "http://127.0.0.1:1");
  ASSERT_FALSE(isFile);
  EXPECT_EQ(isFile.error(), "mkdir " + dir.file("file") + ": not a directory");
}

// Adds two assets of different type, size and content to the service and fake remote of the base
// fixture. Tests call publish first when they need media to be served.
class DesktopServiceTest : public testing::ServiceFixture {
 protected:
  // Prepares a package of the two assets and checks it was published.
  void publish() {
    // The session number must be the same in both calls, since the fake serves the package under
    // that session.
    servePackage(remote, 3, {{"d", {wav, png}}});
    auto prepared = service->PrepareResources(3, kContentHash, "t");
    ASSERT_TRUE(prepared) << prepared.error();
  }

  // Hands the request straight to the service without a socket. The id is appended as it is, so
  // tests can pass an empty id or one with a further slash.
  HttpResponse get(const std::string& id, const char* range = nullptr, std::string method = "GET") {
    HttpRequest request{.method = std::move(method), .path = "/desktop-media/" + id};
    if (range) request.headers.emplace_back("Range", range);
    return service->serveMedia(request);
  }

  void expectText(const HttpResponse& response, int status, const std::string& message) {
    EXPECT_EQ(response.status, status);
    EXPECT_EQ(bodyOf(response), message + "\n");
    EXPECT_EQ(headerOf(response, "Content-Type"), "text/plain; charset=utf-8");
  }

  const FixtureAsset wav = makeAsset(patternBytes(5000, 1), "audio/wav");
  const FixtureAsset png = makeAsset(patternBytes(300, 2), "image/png");
};

// Releasing with nothing published, even twice, must change nothing and must not contact the
// remote service.
TEST_F(DesktopServiceTest, ProgressAndReleaseBeforeAnyPreparation) {
  EXPECT_EQ(service->PreparationProgress().Completed, 0);
  EXPECT_EQ(service->PreparationProgress().Total, 0);
  service->ReleaseResources();
  service->ReleaseResources();
  EXPECT_EQ(service->PreparationProgress().Total, 0);
  EXPECT_EQ(remote.requests().size(), 0u);
}

TEST_F(DesktopServiceTest, ServesPublishedMediaWithItsTypeAndPrivateHeaders) {
  publish();
  for (const FixtureAsset* asset : {&wav, &png}) {
    SCOPED_TRACE(asset->mime);
    HttpResponse whole = get(asset->id);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(bodyOf(whole), asset->bytes);
    EXPECT_EQ(headerOf(whole, "Content-Type"), asset->mime);
    EXPECT_EQ(headerOf(whole, "Cache-Control"), "private, no-store");
    EXPECT_EQ(headerOf(whole, "X-Content-Type-Options"), "nosniff");
  }
  // Both ends of a range are inclusive, so 0-99 is 100 bytes of the 5000. A range that starts at
  // 6000 lies behind the end and gives 416.
  HttpResponse part = get(wav.id, "bytes=0-99");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(bodyOf(part), wav.bytes.substr(0, 100));
  EXPECT_EQ(headerOf(part, "Content-Range"), "bytes 0-99/5000");
  EXPECT_EQ(headerOf(part, "Content-Type"), "audio/wav");
  EXPECT_EQ(headerOf(part, "Cache-Control"), "private, no-store");
  EXPECT_EQ(get(wav.id, "bytes=6000-").status, 416);
}

TEST_F(DesktopServiceTest, AnswersNotFoundForAnythingNotPublishedAsItIs) {
  publish();
  std::string upper = wav.id;
  // The cast to unsigned char is needed because toupper has undefined behaviour for negative
  // values, which a plain char may hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A real file is placed under the upper-case name, so the 404 must come from the exact
  // comparison with the published ids and not from a missing file.
  std::filesystem::copy_file(service->root() + "/" + wav.id, service->root() + "/" + upper);
  // This file lies in the folder under a well-formed id but was never part of a package; being on
  // disk is not enough to be served.
  const FixtureAsset unpublished = makeAsset("other", "image/png");
  testing::writeFile(service->root() + "/" + unpublished.id, "other");

  struct Case {
    const char* name;
    std::string method;
    std::string id;
  } cases[] = {
      {"HEAD", "HEAD", wav.id},
      {"POST", "POST", wav.id},
      {"lower-case get", "get", wav.id},
      {"upper-case id", "GET", upper},
      {"unpublished file", "GET", unpublished.id},
      {"empty id", "GET", ""},
      {"id with a suffix", "GET", wav.id + "/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectText(get(c.id, nullptr, c.method), 404, "404 page not found");
  }
}

TEST_F(DesktopServiceTest, ReportsPublishedFilesThatChangedOrVanished) {
  publish();
  // Cutting one byte, from 5000 to 4999, is enough for the size to disagree with the published
  // one.
  std::filesystem::resize_file(service->root() + "/" + wav.id, 4999);
  expectText(get(wav.id), 500, "prepared media changed");
  std::filesystem::remove(service->root() + "/" + png.id);
  expectText(get(png.id), 500, "prepared media unavailable");
  // A missing file is "unavailable", but something of the wrong kind under the same name counts as
  // "changed".
  std::filesystem::create_directory(service->root() + "/" + png.id);
  expectText(get(png.id), 500, "prepared media changed");

  // A symbolic link under the name is not served, even to a correct copy of the asset
  // (it could point anywhere readable, and be changed while being served).
  testing::TempDir elsewhere;
  testing::writeFile(elsewhere.file("copy"), wav.bytes);
  const std::string wavPath = service->root() + "/" + wav.id;
  std::filesystem::remove(wavPath);
  std::filesystem::create_symlink(elsewhere.file("copy"), wavPath);
  expectText(get(wav.id), 500, "prepared media changed");
  std::filesystem::remove(wavPath);
  // A dangling link also gives "changed", not "unavailable", which shows that the link itself is
  // judged and not the target it names.
  std::filesystem::create_symlink(elsewhere.file("nothing"), wavPath);
  expectText(get(wav.id), 500, "prepared media changed");
}

TEST_F(DesktopServiceTest, ReleaseUnpublishesButKeepsFilesAndProgress) {
  publish();
  ASSERT_EQ(get(wav.id).status, 200);
  service->ReleaseResources();
  expectText(get(wav.id), 404, "404 page not found");
  EXPECT_TRUE(std::filesystem::exists(service->root() + "/" + wav.id));
  // Progress describes the last preparation, not what is served now, so it stays at 2 of 2 after
  // the release.
  EXPECT_EQ(service->PreparationProgress().Completed, 2);
  EXPECT_EQ(service->PreparationProgress().Total, 2);
}

}  // namespace
}  // namespace lumaro
