// Request handling of the loopback shell: the shell's reserved paths, then the host's
// request handler for everything else.
//   GET  /__shell/runtime.js  the page runtime module
//   POST /__shell/call        {"name", "args"} -> 200 {"result"} | 500 {"error"}
//   POST /__shell/open-url    {"url"} -> recorded, not opened
//   GET  /__shell/opened      JSON array of the URLs opened so far
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bound_service.h"
#include "http_types.h"

namespace lumaro::shell {

// URLs the page asked to open, in order.
class OpenedUrls {
 public:
  void record(std::string url);
  std::vector<std::string> list() const;

 private:
  mutable std::mutex mutex_;  // guards urls_
  std::vector<std::string> urls_;
};

RequestHandler loopbackShellHandler(std::shared_ptr<const BoundService> service,
                                    RequestHandler assets, std::shared_ptr<OpenedUrls> opened);

}  // namespace lumaro::shell
