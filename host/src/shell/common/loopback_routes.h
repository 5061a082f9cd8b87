// Request handling of the loopback shell: the shell's reserved paths, then the host's
// request handler for everything else. The page's document hands the page the launch secret
// as a cookie; bound calls, open requests and the page's own requests of the host (media)
// without it are refused (403). Connections from another user's processes are refused at
// acceptance, as that user could read the secret from the page's document.
//   GET  /__shell/runtime.js  the page runtime module
//   POST /__shell/call        {"name", "args"} -> 200 {"result"} | 500 {"error"}
//   POST /__shell/open-url    {"url"} -> recorded, not opened
//   GET  /__shell/opened      JSON array of the URLs opened so far
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call_pool.h"
#include "http_types.h"
#include "launch_secret.h"
#include "loopback_server.h"
#include "shell.h"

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

// Bound calls run on `calls` and are answered from there; everything else is answered at once.
// The paths of `assets` that `pageOnly` picks (none when it is empty) need the secret too.
DeferredHandler loopbackShellHandler(std::shared_ptr<CallPool> calls, RequestHandler assets,
                                     PathTest pageOnly, std::shared_ptr<OpenedUrls> opened,
                                     LaunchSecret secret);

// For the loopback server: serves the connections whose client socket belongs to this
// process's effective user, and closes unanswered (a refusal) one from another user or whose
// owner cannot be found.
AcceptFilter sameUserConnections();

// The shell's refusals since start (callers and connections turned away), and the reason of
// the last one.
struct Refusals {
  uint64_t count = 0;
  std::string lastReason;
};
Refusals loopbackRefusals();

}  // namespace lumaro::shell
