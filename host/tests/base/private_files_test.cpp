/*
 * Builds small trees with known modes, runs tightenFolderTree on "profile" and reads the modes
 * back. Symbolic links lead out of the tree to entries whose modes must stay as they were, which
 * shows that links are not followed, neither inside the tree nor as its root.
 */
#include "private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace lumaro {
namespace {

using testing::permissionBits;
using testing::TempDir;
using testing::writeFile;

struct Entry {
  std::string path;  // below the temporary folder; a trailing '/' makes a folder
  int mode;          // as created
  int expected;      // after tightening the tree at "profile"
};

void create(const std::string& base, const Entry& entry) {
  std::string path = base + "/" + entry.path;
  if (path.back() == '/') {
    path.pop_back();
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  } else {
    writeFile(path, "x");
  }
  // The umask can take bits off the mode of a new file or folder, so the exact mode is set
  // afterwards.
  ASSERT_EQ(::chmod(path.c_str(), entry.mode), 0) << path;
}

int modeOf(const std::string& base, const Entry& entry) {
  std::string path = base + "/" + entry.path;
  if (path.back() == '/') path.pop_back();
  return permissionBits(path);
}

// Within "profile" the expected mode is the old one & 0700: 0755 on run.sh gives 0700, keeping the
// owner's execute bit, and 0500 stays 0500, as no bit is ever added.
TEST(TightenFolderTreeTest, TakesGroupAndOtherBitsOffFoldersAndFilesWithoutFollowingLinks) {
  TempDir dir;
  // Created in this order (a folder before what it holds), checked in any.
  const std::vector<Entry> entries = {
      {"profile/", 0755, 0700},
      {"profile/storage/", 0775, 0700},
      {"profile/storage/localstorage.sqlite3", 0644, 0600},
      {"profile/storage/localstorage.sqlite3-wal", 0664, 0600},
      {"profile/storage/deep/", 0777, 0700},
      {"profile/storage/deep/entry", 0666, 0600},
      {"profile/storage/deep/run.sh", 0755, 0700},
      {"profile/private", 0600, 0600},
      {"profile/owner-only/", 0500, 0500},
      {"outside/", 0755, 0755},
      {"outside/shared", 0644, 0644},
  };
  for (const Entry& entry : entries) create(dir.path(), entry);
  // Links to what lies outside the tree, and one that leads nowhere.
  ASSERT_EQ(
      ::symlink((dir.path() + "/outside").c_str(), (dir.path() + "/profile/to-folder").c_str()), 0);
  // Following this link would turn outside/shared from 0644 into 0600.
  ASSERT_EQ(::symlink((dir.path() + "/outside/shared").c_str(),
                      (dir.path() + "/profile/storage/to-file").c_str()),
            0);
  // A link without a target must not make the whole call fail.
  ASSERT_EQ(::symlink("/nonexistent", (dir.path() + "/profile/dangling").c_str()), 0);

  ASSERT_TRUE(tightenFolderTree(dir.file("profile"))) << "tightening failed";

  // The entries under "outside" are checked here too, with their modes unchanged.
  for (const Entry& entry : entries) {
    EXPECT_EQ(modeOf(dir.path(), entry), entry.expected) << entry.path;
  }
}

TEST(TightenFolderTreeTest, LeavesARootThatIsALinkAndAcceptsOneThatIsMissing) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.file("elsewhere").c_str(), 0755), 0);
  writeFile(dir.file("elsewhere/file"), "x");
  ASSERT_EQ(::chmod(dir.file("elsewhere/file").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("profile").c_str()), 0);

  // A root that is a link counts as success, though nothing behind it is changed.
  EXPECT_TRUE(tightenFolderTree(dir.file("profile")));
  EXPECT_EQ(permissionBits(dir.file("elsewhere")), 0755);
  EXPECT_EQ(permissionBits(dir.file("elsewhere/file")), 0644);

  // A missing root leaves nothing to tighten and succeeds. Below a plain file the lookup fails
  // with ENOTDIR instead of ENOENT, and that is reported.
  EXPECT_TRUE(tightenFolderTree(dir.file("missing")));
  EXPECT_FALSE(tightenFolderTree(dir.file("elsewhere/file/below")).ok())
      << "a path through a file is an error, not a missing folder";
}

}  // namespace
}  // namespace lumaro
