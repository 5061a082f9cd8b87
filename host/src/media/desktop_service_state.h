// The fields of DesktopService, shared by its source files (audio_cache.cpp, preparation.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "audio_cache.h"
#include "cancellation.h"
#include "http_client.h"

namespace lumaro {

struct DesktopService::State {
  State(std::string rootPath, std::string apiBase, DesktopServiceOptions serviceOptions)
      : root(std::move(rootPath)),
        api(std::move(apiBase)),
        options(serviceOptions),
        client(HttpClientOptions{serviceOptions.requestTimeout}) {}

  const std::string root;  // media cache folder
  const std::string api;   // service base URL, no trailing slash
  const DesktopServiceOptions options;
  const HttpClient client;

  std::mutex prepare;    // one preparation at a time; taken only by PrepareResources
  std::shared_mutex mu;  // guards ready, cancel and progress; never held across I/O
  std::shared_ptr<const MediaTable> ready = std::make_shared<const MediaTable>();
  std::shared_ptr<CancellationToken> cancel;
  ResourceProgress progress;
  bool closed = false;                  // set by Shutdown: no preparation runs any more
  std::atomic<int64_t> storedBytes{0};  // written into the cache by storeMedia since start
};

}  // namespace lumaro
