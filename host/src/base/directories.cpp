/*
 * Creates a folder by first making sure its parent exists, recursing upwards until it meets a path
 * that stat() finds. Directories that already exist keep their mode; only new ones get the one
 * passed in, less the process's creation mask.
 */
#include "directories.h"

#include <sys/stat.h>

#include <cerrno>

#include "os_error.h"

namespace lumaro {

Status makeDirectories(const std::string& path, mode_t mode) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return osError("mkdir", path, ENOTDIR);
  }
  // Trailing slashes go first so that rfind() finds the real parent: "/a/b//" becomes "/a/b", and
  // the parent is "/a". A slash at position 0 ends the recursion at the root.
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  size_t slash = parent.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    parent.resize(slash);
    TRY(makeDirectories(parent, mode));
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    // Another thread or process may have created the folder since the first check, which counts as
    // success. errno is saved because stat() can overwrite it.
    int err = errno;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return osError("mkdir", path, err);
  }
  return {};
}

}  // namespace lumaro
