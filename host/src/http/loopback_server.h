// A small HTTP/1.1 server on 127.0.0.1 that hands each request to a RequestHandler.
// Requests whose Host header is not the loopback address it listens on are refused.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http_types.h"
#include "result.h"

namespace lumaro {

// Answers one request; callable from any thread, once (later calls are ignored). Dropped
// without being called, it answers 500 "internal server error".
using Responder = std::function<void(HttpResponse)>;
// A handler that answers through the responder, at once or later from another thread. The
// request lives only during the call; the connection waits for the answer without holding a
// worker.
using DeferredHandler = std::function<void(const HttpRequest&, Responder)>;
// Decides, given a connection's socket just after it is accepted, whether it is served.
using AcceptFilter = std::function<bool(int socket)>;

struct LoopbackServerOptions {
  // A request's head and body must arrive within this time of its first byte (for a new
  // connection: of its acceptance).
  std::chrono::milliseconds requestTimeout{10'000};
  // A kept-alive connection with no request under way is closed after this long.
  std::chrono::milliseconds idleTimeout{30'000};
  // A connection whose client takes no byte of its answer for this long is closed.
  std::chrono::milliseconds writeTimeout{10'000};
  // Each connection's kernel send buffer, in bytes (the kernel doubles it), so that a client
  // that reads nothing holds little memory; left to the kernel's tuning (up to megabytes on
  // the loopback device) when 0.
  int sendBuffer = 128 * 1024;
  // Open connections at most (also at most half the process's descriptor limit). A connection
  // beyond it closes the one that has waited longest for its client (idle, still sending its
  // request, or not taking its answer); when every connection is busy with a request, the new
  // one is closed.
  size_t maxConnections = 512;
  // Asked once per accepted connection, on a worker thread, one connection at a time; a
  // connection it turns down is closed before any of its bytes is read. Unset, every
  // connection is served.
  AcceptFilter admit;
};

class LoopbackServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port) and starts serving on worker threads.
  // Connections are kept alive (HTTP/1.1); HEAD answers carry the headers of the GET answer.
  // The handler runs on several threads at once; while every worker is busy in a slow
  // handler for a while, another worker is added, so long calls never stall the others.
  // An exception from the handler becomes a 500 answer.
  static Result<std::unique_ptr<LoopbackServer>> start(uint16_t port, RequestHandler handler,
                                                       LoopbackServerOptions options = {});
  static Result<std::unique_ptr<LoopbackServer>> startDeferred(uint16_t port,
                                                               DeferredHandler handler,
                                                               LoopbackServerOptions options = {});
  virtual ~LoopbackServer() = default;
  virtual uint16_t port() const = 0;
  // Stops accepting, lets the handlers that are running return, gives answers still owed a
  // short while to arrive and go out, then closes every connection and waits for the
  // workers. Safe to call more than once.
  virtual void stop() = 0;
};

}  // namespace lumaro
