/*
 * Tests the two halves of the media store on a temporary folder: validMediaFile decides whether a
 * file on disk is the asset it is named after, and storeMedia writes a stream to disk under that
 * name. Identity means the exact size and a SHA-256 digest equal to the id. Storing goes through a
 * ".download-" temporary file that is renamed onto the target after verification, so a failed
 * download must leave neither a target nor a temporary file, and must not touch an earlier file.
 */
#include "media_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "temp_dir.h"
#include "test_streams.h"

namespace lumaro {
namespace {

using testing::FixtureAsset;
using testing::makeAsset;
using testing::patternBytes;
using testing::readFile;
using testing::StringStream;
using testing::TempDir;
using testing::writeFile;

// Shared by the tests below and never modified; cases that need other content alter a copy.
const FixtureAsset kAsset = makeAsset(patternBytes(300'000, 1));

// Puts something at the path, or nothing, and states the expected verdict. The folder is passed as
// well because the link cases need a second name for their target.
struct ValidCase {
  const char* name;
  void (*arrange)(const TempDir& dir, const std::string& path);
  bool valid;
};

void writeAsset(const TempDir&, const std::string& path) { writeFile(path, kAsset.bytes); }

// The cases cover what can lie under an asset's name. A link to a correct file is valid here, so
// links are followed. The named pipe has no writer, and an ordinary open for reading would block
// on it, so it must be refused without waiting.
const ValidCase kValidCases[] = {
    {"exact copy", writeAsset, true},
    {"missing", [](const TempDir&, const std::string&) {}, false},
    {"one byte short",
     [](const TempDir&, const std::string& path) {
       writeFile(path, kAsset.bytes.substr(0, kAsset.bytes.size() - 1));
     },
     false},
    {"one byte more",
     [](const TempDir&, const std::string& path) { writeFile(path, kAsset.bytes + "x"); }, false},
    {"same size, one byte altered",
     [](const TempDir&, const std::string& path) {
       std::string altered = kAsset.bytes;
       // Flips one bit in the middle and keeps the size, so just the digest can reveal the change.
       altered[150'000] ^= 1;
       writeFile(path, altered);
     },
     false},
    {"directory", [](const TempDir&, const std::string& path) { ::mkdir(path.c_str(), 0700); },
     false},
    {"symbolic link to a correct file",
     [](const TempDir& dir, const std::string& path) {
       writeFile(dir.file("elsewhere"), kAsset.bytes);
       ::symlink(dir.file("elsewhere").c_str(), path.c_str());
     },
     true},
    {"dangling symbolic link",
     [](const TempDir& dir, const std::string& path) {
       ::symlink(dir.file("nothing").c_str(), path.c_str());
     },
     false},
    {"named pipe", [](const TempDir&, const std::string& path) { ::mkfifo(path.c_str(), 0600); },
     false},
};

TEST(ValidMediaFileTest, JudgesEachKindOfFile) {
  for (const ValidCase& c : kValidCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps a file, link or pipe of one case from being found by the
    // next.
    TempDir dir;
    const std::string path = dir.file(kAsset.id);
    c.arrange(dir, path);
    EXPECT_EQ(validMediaFile(path, kAsset.id, kAsset.mime, kAsset.size()), c.valid);
  }
}

TEST(ValidMediaFileTest, ComparesTheDigestWithTheIdExactly) {
  TempDir dir;
  const std::string path = dir.file(kAsset.id);
  writeFile(path, kAsset.bytes);
  std::string upper = kAsset.id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The upper-case id denotes the same digest value but is a different string, and the first 63
  // characters are no match either.
  EXPECT_FALSE(validMediaFile(path, upper, kAsset.mime, kAsset.size()));
  EXPECT_FALSE(validMediaFile(path, kAsset.id.substr(0, 63), kAsset.mime, kAsset.size()));
  // The media type is not consulted.
  EXPECT_TRUE(validMediaFile(path, kAsset.id, "text/plain", kAsset.size()));
}

struct StoreCase {
  const char* name;
  std::string delivered;
  const char* error;  // nullptr for success
};

// A delivery that differs in length or content gives one and the same error. On failure the target
// must not exist; on success it holds the bytes and is readable and writable by the owner alone.
TEST(StoreMediaTest, StoresOnlyAVerifiedCopy) {
  std::string otherContent = kAsset.bytes;
  otherContent[0] ^= 0x55;
  const StoreCase cases[] = {
      {"exact bytes", kAsset.bytes, nullptr},
      {"one byte more", kAsset.bytes + "!", "downloaded media size or SHA-256 mismatch"},
      {"one byte short", kAsset.bytes.substr(1), "downloaded media size or SHA-256 mismatch"},
      {"same size, other content", otherContent, "downloaded media size or SHA-256 mismatch"},
      {"nothing", "", "downloaded media size or SHA-256 mismatch"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    StringStream body(c.delivered);
    Status stored = storeMedia(dir.path(), body, kAsset.id, kAsset.mime, kAsset.size());
    const std::string target = dir.file(kAsset.id);
    if (c.error) {
      ASSERT_FALSE(stored);
      EXPECT_EQ(stored.error(), c.error);
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      ASSERT_TRUE(stored) << stored.error();
      EXPECT_EQ(readFile(target), kAsset.bytes);
      EXPECT_EQ(testing::permissionBits(target), 0600);
    }
    // Checked after success too: the temporary file is renamed to the target, so its old name must
    // be gone in both outcomes.
    EXPECT_TRUE(testing::namesWithPrefix(dir.path(), ".download-").empty());
  }
}

// One byte past the announced size already proves the stream too long. Of this endless stream
// exactly 300001 bytes may be taken, so an oversized delivery cannot fill the disk.
TEST(StoreMediaTest, ReadsNoMoreThanOneByteBeyondTheAnnouncedSize) {
  TempDir dir;
  StringStream body(kAsset.bytes);
  body.endless();
  Status stored = storeMedia(dir.path(), body, kAsset.id, kAsset.mime, kAsset.size());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "downloaded media size or SHA-256 mismatch");
  EXPECT_EQ(body.delivered(), kAsset.bytes.size() + 1);
}

TEST(StoreMediaTest, PassesAStreamFailureThroughAndLeavesTheEarlierFile) {
  TempDir dir;
  const std::string target = dir.file(kAsset.id);
  // The earlier file is invalid on purpose: even that must survive, because the target is replaced
  // after a full, verified download and not before.
  writeFile(target, "earlier, invalid copy");
  StringStream body(kAsset.bytes);
  // The stream breaks off after 100000 of 300000 bytes. Its own message must come back, not the
  // mismatch error that the short content would also justify.
  body.failAfter(100'000,
                 "download of x interrupted: connection closed before the end of the body");
  Status stored = storeMedia(dir.path(), body, kAsset.id, kAsset.mime, kAsset.size());
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(),
            "download of x interrupted: connection closed before the end of the body");
  EXPECT_EQ(readFile(target), "earlier, invalid copy");
  EXPECT_TRUE(testing::namesWithPrefix(dir.path(), ".download-").empty());
}

TEST(StoreMediaTest, ReplacesAnInvalidFile) {
  TempDir dir;
  const std::string target = dir.file(kAsset.id);
  std::string altered = kAsset.bytes;
  altered[10] ^= 1;
  writeFile(target, altered);
  // Confirms that the starting file really is invalid, so that the final check proves the
  // replacement.
  ASSERT_FALSE(validMediaFile(target, kAsset.id, kAsset.mime, kAsset.size()));
  StringStream body(kAsset.bytes);
  ASSERT_TRUE(storeMedia(dir.path(), body, kAsset.id, kAsset.mime, kAsset.size()));
  EXPECT_TRUE(validMediaFile(target, kAsset.id, kAsset.mime, kAsset.size()));
}

TEST(StoreMediaTest, ReportsTheRenameErrorWhenADirectoryHoldsTheName) {
  TempDir dir;
  const std::string target = dir.file(kAsset.id);
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  // The bytes delivered are correct, so verification passes and the rename is the step that fails.
  writeFile(target + "/inside", "x");  // a non-empty directory cannot be replaced
  StringStream body(kAsset.bytes);
  Status stored = storeMedia(dir.path(), body, kAsset.id, kAsset.mime, kAsset.size());
  ASSERT_FALSE(stored);
  // The temporary name has a part the test cannot know, so the message is checked from both ends:
  // the old path in front, the target and reason behind.
  EXPECT_TRUE(stored.error().starts_with("rename " + dir.path() + "/.download-")) << stored.error();
  EXPECT_TRUE(stored.error().ends_with(" " + target + ": is a directory")) << stored.error();
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_TRUE(testing::namesWithPrefix(dir.path(), ".download-").empty());
}

TEST(StoreMediaTest, ReportsAFolderThatCannotTakeTheTemporaryFile) {
  TempDir dir;
  const std::string missing = dir.file("missing");
  StringStream body(kAsset.bytes);
  Status stored = storeMedia(missing, body, kAsset.id, kAsset.mime, kAsset.size());
  ASSERT_FALSE(stored);
  // The folder is not created on demand; it has to exist before anything is stored.
  EXPECT_EQ(stored.error(), "create temporary file in " + missing + ": no such file or directory");
}

}  // namespace
}  // namespace lumaro
