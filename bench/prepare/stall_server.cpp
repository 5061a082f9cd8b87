/*
 * Runs a loopback HTTP server with one accept thread and one worker thread per connection. A
 * request for the runtime snapshot gets the stored body and the connection stays open for more;
 * another request gets the start of a reply that never completes, is counted as a stall, and holds
 * its worker until the client closes. waitForStalls sleeps on the condition variable that each
 * stall signals.
 */
#include "stall_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "loopback_http.h"
#include "processes.h"

namespace bench {

namespace {

bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed connection
    // into an error return instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

StallServer::StallServer(std::string runtimeBody) : runtimeBody_(std::move(runtimeBody)) {
  listenFd_ = listenOnLoopback(port_);
  if (listenFd_ < 0) fail("stall server cannot listen");
  // Started last, since acceptLoop reads listenFd_ straight away.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The shutdown makes the blocked accept4 fail, which ends acceptLoop. That thread is joined first,
// so workers_ no longer grows while it is walked without the lock. Joining a worker waits for its
// client to close the connection.
StallServer::~StallServer() {
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  ::close(listenFd_);
  for (auto& worker : workers_) worker.join();
}

bool StallServer::waitForStalls(int count) {
  std::unique_lock lock(mutex_);
  // False when 10 seconds pass first. stalls_ is never reset, so `count` includes the stalls of
  // earlier waits.
  return stalled_.wait_for(lock, std::chrono::seconds(10), [&] { return stalls_ >= count; });
}

void StallServer::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// Serves requests on one connection until the client closes it.
void StallServer::serve(int fd) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        ::close(fd);
        return;
      }
      buffer.append(chunk, static_cast<size_t>(got));
    }
    std::string requestLine = buffer.substr(0, buffer.find("\r\n"));
    // Drops the request up to its blank line; bytes already received after it stay as the start of
    // the next request.
    buffer.erase(0, end + 4);
    if (requestLine.find("/runtime ") != std::string::npos) {
      if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(runtimeBody_.size()) + "\r\n\r\n" + runtimeBody_))
        break;
      continue;
    }
    // Promises 4194304 bytes but sends 1000, so the client goes on waiting for the other 4193304.
    if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4194304\r\n\r\n" + std::string(1000, 'x')))
      break;
    {
      std::lock_guard lock(mutex_);
      ++stalls_;
    }
    stalled_.notify_all();
    // Discards input until the client closes (0) or the connection fails (negative).
    while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
    break;
  }
  ::close(fd);
}

}  // namespace bench
