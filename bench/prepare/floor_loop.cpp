/*
 * Times a strictly sequential download of all assets over one curl handle, whose connection can be
 * reused between requests. timeFloorLoop drives the steps: get streams a response into an open
 * descriptor or drops it, hashFile reads the finished file back, and a rename gives it its final
 * name. The checks end in failWith, whose exception unwinds through the owning wrappers, so the
 * handle, the header list and an open descriptor are released on that path too.
 */
#include "floor_loop.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sha256.h"

namespace bench {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Closes its descriptor on scope exit, also while an exception unwinds. A negative value means
// nothing is owned, so the result of open can be wrapped before it is tested.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

[[noreturn]] void failWith(const std::string& what) {
  throw std::runtime_error("floor loop: " + what);
}

// curl treats a return value other than size * count as an error, so partial writes are continued
// here: if write takes 10000 of 16384 bytes, the next call gets the remaining 6384.
size_t writeToFd(char* data, size_t size, size_t count, void* user) {
  int fd = *static_cast<int*>(user);
  size_t left = size * count;
  while (left > 0) {
    ssize_t wrote = ::write(fd, data, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return 0;  // curl fails the transfer
    }
    data += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return size * count;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void get(CURL* easy, const std::string& url, int* fd) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // The handle keeps its options between calls, so callback and target are set together each time.
  // Otherwise a runtime request would still write to the previous asset's descriptor.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, fd ? writeToFd : discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, fd);
  CURLcode code = curl_easy_perform(easy);
  if (code != CURLE_OK) failWith(url + ": " + curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // CURLE_OK only means that the transfer completed. A 404 completes as well, with its error page
  // as the body, so the status needs its own check.
  if (status != 200) failWith(url + ": status " + std::to_string(status));
}

std::string hashFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) failWith("open " + path + ": " + std::strerror(errno));
  lumaro::Sha256 digest;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failWith("read " + path + ": " + std::strerror(errno));
    if (got == 0) break;
    digest.update(buffer.data(), static_cast<size_t>(got));
  }
  return digest.hex();
}

}  // namespace

double timeFloorLoop(const std::string& baseUrl, const std::string& token,
                     const std::vector<SyntheticPackage>& packages, const std::string& folder) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) failWith("curl_easy_init failed");
  // curl keeps the pointer to this list without copying it, so the list has to live until the last
  // transfer.
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str()));
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  // The host's receive buffer, so that both write the files in pieces of the same size.
  curl_easy_setopt(easy.get(), CURLOPT_BUFFERSIZE, 128L * 1024);

  auto start = std::chrono::steady_clock::now();
  for (const SyntheticPackage& package : packages) {
    get(easy.get(),
        baseUrl + "/admin/game-sessions/" + std::to_string(package.sessionId) + "/runtime",
        nullptr);
    for (const SyntheticAsset& asset : package.assets) {
      const std::string temporary = folder + "/.download-" + asset.id;
      const std::string target = folder + "/" + asset.id;
      // O_EXCL makes a leftover temporary file an error instead of overwriting it. An asset listed
      // twice still passes, because the rename has freed the temporary name by then.
      Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (fd.get() < 0) failWith("open " + temporary + ": " + std::strerror(errno));
      int raw = fd.get();
      get(easy.get(),
          baseUrl + "/admin/game-sessions/" + std::to_string(package.sessionId) + "/documents/" +
              asset.document + "/media/" + asset.id,
          &raw);
      if (::fsync(fd.get()) != 0) failWith("fsync " + temporary + ": " + std::strerror(errno));
      // Ownership is given up before the close, so the destructor cannot close the same number
      // again when failWith throws.
      if (::close(fd.release()) != 0) failWith("close " + temporary + ": " + std::strerror(errno));
      // Checked before the rename, so content that does not match never appears under the asset
      // id.
      if (hashFile(temporary) != asset.id) failWith(temporary + ": SHA-256 mismatch");
      if (::rename(temporary.c_str(), target.c_str()) != 0)
        failWith("rename " + temporary + ": " + std::strerror(errno));
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
