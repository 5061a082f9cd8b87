#include "private_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "os_error.h"

namespace lumaro {
namespace {

constexpr mode_t kGroupAndOther = 077;

// Known once keepNewFilesPrivate has run.
std::atomic<int> maskAtStart{-1};

// nftw gives no way to carry state into its callback but a thread-local.
thread_local Status* walkStatus = nullptr;

int tightenEntry(const char* path, const struct stat* info, int kind, struct FTW*) {
  if (kind == FTW_DNR || kind == FTW_NS) {
    *walkStatus = osError("read", path, errno != 0 ? errno : EACCES);
    return 1;
  }
  // Links (FTW_SL, FTW_SLN) and anything but folders and regular files stay as they are.
  bool folder = kind == FTW_D || kind == FTW_DP;
  if (!folder && !(kind == FTW_F && S_ISREG(info->st_mode))) return 0;
  if ((info->st_mode & kGroupAndOther) == 0) return 0;
  mode_t mode = info->st_mode & 07777 & ~kGroupAndOther;
  if (::fchmodat(AT_FDCWD, path, mode, AT_SYMLINK_NOFOLLOW) != 0 &&
      (errno != ENOTSUP || ::fchmodat(AT_FDCWD, path, mode, 0) != 0)) {
    *walkStatus = osError("chmod", path, errno);
    return 1;
  }
  return 0;
}

}  // namespace

unsigned keepNewFilesPrivate() {
  mode_t replaced = ::umask(kGroupAndOther);
  int expected = -1;
  maskAtStart.compare_exchange_strong(expected, static_cast<int>(replaced));
  return static_cast<unsigned>(replaced);
}

unsigned startingFileMask() {
  int known = maskAtStart.load();
  if (known >= 0) return static_cast<unsigned>(known);
  // Never changed: the current mask is the starting one (umask can only be read by setting).
  mode_t current = ::umask(kGroupAndOther);
  ::umask(current);
  return static_cast<unsigned>(current);
}

Status tightenFolderTree(const std::string& root) {
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return osError("stat", root, errno);
  }
  Status status;
  walkStatus = &status;
  // FTW_PHYS: links are reported as links, never followed; FTW_MOUNT: the walk stays on the
  // root's file system.
  ::nftw(root.c_str(), tightenEntry, 16, FTW_PHYS | FTW_MOUNT);
  walkStatus = nullptr;
  return status;
}

}  // namespace lumaro
