// DesktopService: the host object the page calls through the shell's bridge. It owns the
// media cache folder, the client of the remote game service, the table of published media
// and the progress of the current preparation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "http_types.h"
#include "result.h"

namespace lumaro {

struct mediaAsset {
  std::string ID;
  std::string MIME;
  int64_t Size = 0;
  bool operator==(const mediaAsset&) const = default;
};

struct ResourceProgress {
  int64_t Completed = 0;
  int64_t Total = 0;
};

// Asset id to local URL ("/desktop-media/" + id).
using PreparedMedia = std::map<std::string, std::string>;
// Asset id to asset; published whole, never changed after publication.
using MediaTable = std::map<std::string, mediaAsset>;

// True when `id` is 64 lower-case hexadecimal digits.
bool matchesAssetIdPattern(const std::string& id);

class DesktopService;
Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string& root,
                                                          const std::string& api);

class DesktopService {
 public:
  ~DesktopService();

  // Bound operations.
  Result<PreparedMedia> PrepareResources(int64_t sessionId, const std::string& contentHash,
                                         const std::string& token);
  ResourceProgress PreparationProgress();
  void ReleaseResources();

  // Serves "/desktop-media/<id>" for the published assets.
  HttpResponse serveMedia(const HttpRequest& request);

  const std::string& root() const;

 private:
  friend Result<std::unique_ptr<DesktopService>> newDesktopService(const std::string&,
                                                                   const std::string&);
  struct State;
  explicit DesktopService(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lumaro
