// DesktopService: the host object the page calls through the shell's bridge. It owns the
// media cache folder, the client of the remote game service, the table of published media
// and the progress of the current preparation.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "http_types.h"
#include "media_records.h"
#include "result.h"

namespace lumaro {

class ByteStream;
class CancellationToken;
class ClientResponse;
struct runtimeEnvelope;

struct DesktopServiceOptions {
  std::chrono::milliseconds requestTimeout{120'000};              // per remote request
  std::chrono::milliseconds preparationDeadline{30 * 60 * 1000};  // per PrepareResources
};

// What the host log tells of the cache: bytes written into it since start (every preparation),
// and the published assets with their bytes.
struct CacheTally {
  int64_t storedBytes = 0;
  int64_t readyAssets = 0;
  int64_t readyBytes = 0;
};

class DesktopService;
Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string& root,
                                                          const std::string& api);
Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string& root,
                                                          const std::string& api,
                                                          DesktopServiceOptions options);

class DesktopService {
 public:
  ~DesktopService();

  // Bound operations.
  Result<PreparedMedia> PrepareResources(int64_t sessionId, const std::string& contentHash,
                                         const std::string& token);
  ResourceProgress PreparationProgress();
  void ReleaseResources();

  // The application's shutdown hook: ReleaseResources, and from then on every preparation,
  // the ones already waiting included, fails at once with the cancellation error.
  void Shutdown();

  // Serves "/desktop-media/<id>" for the published assets.
  HttpResponse serveMedia(const HttpRequest& request);

  const std::string& root() const;

  CacheTally cacheTally();

  // Writes one downloaded asset into the cache folder (see media_cache.h).
  Result<void> storeMedia(ByteStream& body, const std::string& id, const std::string& mimeType,
                          int64_t size);

 private:
  friend Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string&,
                                                                   const std::string&,
                                                                   DesktopServiceOptions);
  struct State;
  explicit DesktopService(std::unique_ptr<State> state);

  // GET api + path with the bearer token; only status 200 is a success.
  Result<std::unique_ptr<ClientResponse>> fetch(
      const std::shared_ptr<const CancellationToken>& cancellation, const std::string& path,
      const std::string& token);
  // The session's runtime snapshot, read up to its size limit and decoded.
  Result<runtimeEnvelope> fetchRuntime(const std::shared_ptr<const CancellationToken>& cancellation,
                                       const std::string& sessionPath, const std::string& token);

  std::unique_ptr<State> state_;
};

}  // namespace lumaro
