// A small HTTP/1.1 server on 127.0.0.1 that hands each request to a RequestHandler.
// Requests whose Host header is not the loopback address it listens on are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "request_handler.h"
#include "result.h"

namespace lumaro {

class LoopbackServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port) and starts serving on worker threads.
  static Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, RequestHandler handler);
  virtual ~LoopbackServer() = default;
  virtual uint16_t port() const = 0;
  virtual void stop() = 0;  // stops accepting, waits for the workers
};

}  // namespace lumaro
