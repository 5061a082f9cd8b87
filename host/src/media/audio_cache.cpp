/*
 * Creates the service over its cache folder and answers requests for published media out of that
 * folder. A request is served when its id is in the published table and the file under that id
 * still has the recorded size. The table, the cancel token and the progress sit in one shared
 * state behind a reader-writer lock, held just long enough to copy or swap them, so file work runs
 * outside it.
 */
#include "audio_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "byte_ranges.h"
#include "desktop_service_state.h"
#include "media_cache.h"
#include "os_error.h"

namespace lumaro {

namespace {

constexpr size_t kMediaPrefixLength = 15;  // "/desktop-media/"

}  // namespace

Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string& root,
                                                          const std::string& api) {
  return newDesktopService(root, api, DesktopServiceOptions{});
}

Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string& root,
                                                          const std::string& api,
                                                          DesktopServiceOptions options) {
  TRY(createCacheFolder(root));
  auto state = std::make_unique<DesktopService::State>(root, api, options);
  // The constructor is private, so std::make_unique cannot reach it; this friend function calls
  // new itself.
  return std::unique_ptr<DesktopService>(new DesktopService(std::move(state)));
}

DesktopService::DesktopService(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because the header only declares State, and destroying the unique_ptr needs the
// complete type.
DesktopService::~DesktopService() = default;

const std::string& DesktopService::root() const { return state_->root; }

ResourceProgress DesktopService::PreparationProgress() {
  std::shared_lock lock(state_->mu);
  return state_->progress;
}

void DesktopService::ReleaseResources() {
  std::unique_lock lock(state_->mu);
  if (state_->cancel) {
    state_->cancel->cancel();
    state_->cancel.reset();
  }
  // Swaps in an empty table, so later lookups find nothing, while a response that already holds
  // its open file can still be sent.
  state_->ready = std::make_shared<const MediaTable>();
}

void DesktopService::Shutdown() {
  {
    // The inner block must end before ReleaseResources, which takes the same non-recursive mutex
    // and would otherwise deadlock.
    std::unique_lock lock(state_->mu);
    state_->closed = true;
  }
  ReleaseResources();
}

Status DesktopService::storeMedia(ByteStream& body, const std::string& id,
                                  const std::string& mimeType, int64_t size) {
  TRY(lumaro::storeMedia(state_->root, body, id, mimeType, size));
  // Reached only after a successful store, so failed downloads add nothing to the count.
  state_->storedBytes += size;
  return {};
}

CacheTally DesktopService::cacheTally() {
  CacheTally tally{state_->storedBytes.load(), 0, 0};
  std::shared_lock lock(state_->mu);
  for (const auto& [id, asset] : *state_->ready) {
    ++tally.readyAssets;
    tally.readyBytes += asset.Size;
  }
  return tally;
}

HttpResponse DesktopService::serveMedia(const HttpRequest& request) {
  const std::string id =
      request.path.size() > kMediaPrefixLength ? request.path.substr(kMediaPrefixLength) : "";
  std::optional<mediaAsset> asset;
  {
    std::shared_lock lock(state_->mu);
    // Copies the record, since the table may be replaced as soon as the lock is released.
    if (auto found = state_->ready->find(id); found != state_->ready->end()) asset = found->second;
  }
  if (request.method != "GET" || !asset || !matchesAssetIdPattern(id))
    return HttpResponse::text(404, "404 page not found");

  // O_NONBLOCK keeps a special file standing under the name from blocking the open;
  // O_NOFOLLOW refuses a symbolic link put there in place of the published file.
  const std::string path = state_->root + "/" + id;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (!fd.valid()) {
    return HttpResponse::text(
        500, errno == ELOOP ? "prepared media changed" : "prepared media unavailable");
  }
  struct stat info;
  // Examines the opened descriptor rather than the name, so the file checked is the very one sent.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != asset->Size)
    return HttpResponse::text(500, "prepared media changed");

  ServedContent content;
  content.contentType = asset->MIME;
  content.size = info.st_size;
  content.file = std::make_shared<const UniqueFd>(std::move(fd));
  return serveContent(
      request, content,
      {{"Cache-Control", "private, no-store"}, {"X-Content-Type-Options", "nosniff"}});
}

}  // namespace lumaro
