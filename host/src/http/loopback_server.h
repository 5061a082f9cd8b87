// A small HTTP/1.1 server on 127.0.0.1 that hands each request to a RequestHandler.
// Requests whose Host header is not the loopback address it listens on are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http_types.h"
#include "result.h"

namespace lumaro {

class LoopbackServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port) and starts serving on worker threads.
  // Connections are kept alive (HTTP/1.1); HEAD answers carry the headers of the GET answer.
  // The handler runs on several threads at once; while every worker is busy in a slow
  // handler for a while, another worker is added, so long calls never stall the others.
  static Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, RequestHandler handler);
  virtual ~LoopbackServer() = default;
  virtual uint16_t port() const = 0;
  // Stops accepting, lets the handlers that are running return, then closes every connection
  // and waits for the workers. Safe to call more than once.
  virtual void stop() = 0;
};

}  // namespace lumaro
