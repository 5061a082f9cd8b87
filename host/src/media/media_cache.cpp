/*
 * Keeps downloaded media as files that get their final name only after their bytes are checked. A
 * preparation first has the folder restored, then tests each asset with validMediaFile and
 * downloads it when that says no. storeMedia streams the body into a temporary file in the same
 * folder, runs the same validMediaFile on it and renames it into place. The functions share no
 * state: the caller passes the folder or path on every call.
 */
#include "media_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "directories.h"
#include "os_error.h"
#include "sha256.h"
#include "unique_fd.h"

namespace lumaro {

namespace {

constexpr size_t kCopyBufferSize = 256 * 1024;

// Removes the temporary file on every way out unless it was renamed away.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  // An empty path means there is nothing to remove. The result of unlink is ignored, as a
  // destructor has nobody to report it to.
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  void renamed() { path_.clear(); }

 private:
  std::string path_;
};

Status writeAll(int fd, const char* data, size_t length, const std::string& path) {
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped; a
  // call interrupted by a signal is simply repeated.
  while (length > 0) {
    ssize_t written = ::write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return osError("write", path, errno);
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return {};
}

// Copies up to `limit` bytes of the stream into the file.
Status copyLimited(ByteStream& body, int fd, int64_t limit, const std::string& path) {
  std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  int64_t copied = 0;
  while (copied < limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kCopyBufferSize, limit - copied));
    size_t got = TRY(body.read(buffer.get(), want));
    // A body that ends early is no error here; the size check in validMediaFile refuses the short
    // file later.
    if (got == 0) break;
    TRY(writeAll(fd, buffer.get(), got, path));
    copied += static_cast<int64_t>(got);
  }
  return {};
}

}  // namespace

Status createCacheFolder(const std::string& root) {
  TRY(makeDirectories(root, 0700));
  // Sets the mode explicitly because an existing folder may carry other permissions.
  if (::chmod(root.c_str(), 0700) != 0) return osError("chmod", root, errno);
  return {};
}

Status restoreCacheFolder(const std::string& root) {
  struct stat info;
  // stat follows links, so a link to a directory counts as present. After any other result the
  // creation is tried, and its error is the one reported.
  if (::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return createCacheFolder(root);
}

bool validMediaFile(const std::string& path, const std::string& id, const std::string& mimeType,
                    int64_t size) {
  (void)mimeType;
  // O_NONBLOCK keeps a pipe standing under the name from blocking the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat info;
  // Type and size are taken from the open descriptor, so they describe the same file that is
  // hashed below even if the name is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (info.st_size != size) return false;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  Sha256 digest;
  std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  const int64_t limit = kMaxMediaSize + 1;
  int64_t total = 0;
  while (total < limit) {
    size_t want = static_cast<size_t>(std::min<int64_t>(kCopyBufferSize, limit - total));
    ssize_t got = ::read(fd.get(), buffer.get(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    if (!digest.update(buffer.get(), static_cast<size_t>(got))) return false;
    total += got;
  }
  // The file may have grown or shrunk since fstat, so the bytes really read are counted as well.
  if (total != size) return false;
  return digest.hex() == id;
}

Status storeMedia(const std::string& root, ByteStream& body, const std::string& id,
                  const std::string& mimeType, int64_t size) {
  std::string pattern = root + "/.download-XXXXXX";
  UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd.valid()) return osError("create temporary file in", root, errno);
  TemporaryFile temporary(pattern);

  // The extra byte exposes a body that is too long: with size 1000 and a body of 5000 bytes, 1001
  // are written and the size check fails, without storing the rest.
  Status copied = copyLimited(body, fd.get(), size + 1, temporary.path());
  Status flushed;
  if (copied && ::fsync(fd.get()) != 0) flushed = osError("fsync", temporary.path(), errno);
  Status closed;
  // Closed whatever happened before, and before the rename, because close can still report a write
  // error. The earliest failure is the one returned.
  if (fd.close() != 0) closed = osError("close", temporary.path(), errno);
  if (!copied) return copied;
  if (!flushed) return flushed;
  if (!closed) return closed;

  if (!validMediaFile(temporary.path(), id, mimeType, size))
    return makeError("downloaded media size or SHA-256 mismatch");

  const std::string target = root + "/" + id;
  // Both names are in one folder, so the rename replaces a damaged older file in one step.
  if (::rename(temporary.path().c_str(), target.c_str()) != 0)
    return makeError("rename " + temporary.path() + " " + target + ": " + errnoText(errno));
  temporary.renamed();
  return {};
}

}  // namespace lumaro
