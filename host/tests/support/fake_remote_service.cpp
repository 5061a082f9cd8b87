/*
 * Runs a small HTTP server on loopback. One thread accepts connections and gives each its own
 * worker, which reads request heads in a loop and answers from the route table. A single mutex
 * guards the routes, the recorded requests, the connection list and the stop flags, while one
 * condition variable wakes both stalled replies and tests that wait for stalls. Shutdown has a
 * fixed order: wake everything, join the accept thread, then join the workers.
 */
#include "fake_remote_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <gtest/gtest.h>

#include "http_response_head.h"

namespace lumaro::testing {

namespace {

bool sendAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a client that hung
    // up show as an error here instead of a SIGPIPE that would end the test process.
    ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

FakeRemoteService::FakeRemoteService() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_GE(listenFd_, 0) << "socket failed";
  int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  EXPECT_EQ(::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listenFd_, 64), 0);
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeRemoteService::~FakeRemoteService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting down wakes a worker blocked in recv but leaves the descriptor open, because the
    // worker itself closes it.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);
  // After this join no new worker can be added, so the list taken below is complete.
  acceptThread_.join();
  ::close(listenFd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The workers are moved out because each one locks the mutex on its way out; joining them
    // while holding it would deadlock.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

std::string FakeRemoteService::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeRemoteService::route(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

std::vector<FakeRequest> FakeRemoteService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeRemoteService::requestCount(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                           [&](const FakeRequest& r) { return r.path == path; }));
}

bool FakeRemoteService::waitForStalls(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The count only grows, so it covers stalls since construction, including those already
  // released.
  return changed_.wait_for(lock, timeout, [&] { return stalls_ >= count; });
}

void FakeRemoteService::releaseStalls() {
  {
    std::lock_guard lock(mutex_);
    stallsReleased_ = true;
  }
  changed_.notify_all();
}

void FakeRemoteService::acceptLoop() {
  for (;;) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    std::lock_guard lock(mutex_);
    // A connection accepted after the destructor walked the list would not be shut down, and its
    // worker could block in recv for good. Checking the flag and adding the connection under one
    // lock prevents that.
    if (stopping_) {
      ::close(fd);
      return;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connections_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeRemoteService::serve(int fd) {
  // Kept across requests, since one recv can return the end of one head and the start of the next.
  std::string buffer;
  char chunk[4096];
  bool open = true;
  while (open) {
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(got));
    }
    if (!open) break;
    std::string head = buffer.substr(0, end);
    buffer.erase(0, end + 4);

    FakeRequest request;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t first = requestLine.find(' ');
    size_t second = requestLine.find(' ', first + 1);
    request.method = requestLine.substr(0, first);
    request.path = requestLine.substr(first + 1, second - first - 1);
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
      size_t next = head.find("\r\n", position);
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(position, next - position);
      size_t colon = line.find(':');
      if (colon != std::string::npos && lower(line.substr(0, colon)) == "authorization") {
        request.authorization = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      position = next + 2;
    }
    open = reply(fd, request);
  }
  {
    std::lock_guard lock(mutex_);
    // Removed before the close: once closed, the number can be reused by a new connection, and the
    // destructor could then shut down the wrong socket.
    connections_.erase(std::find(connections_.begin(), connections_.end(), fd));
  }
  ::close(fd);
}

bool FakeRemoteService::reply(int fd, const FakeRequest& request) {
  FakeReply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto found = routes_.find(request.path);
    if (found != routes_.end()) {
      // Copied under the lock, so that sending and stalling run without it and a test can change
      // the route meanwhile.
      reply = found->second;
    } else {
      reply.status = 404;
      reply.body = "not found\n";
    }
  }
  if (reply.stallBeforeHeaders) {
    stall();
    return false;
  }
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
  if (reply.closeDelimited) {
    head += "Connection: close\r\n";
  } else if (reply.status != 204) {
    // With a 10-byte body and contentLength 20, the client is told 20 but receives 10.
    head += "Content-Length: " + std::to_string(reply.contentLength.value_or(reply.body.size())) +
            "\r\n";
  }
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (!sendAll(fd, head.data(), head.size())) return false;

  size_t bodyLength = reply.body.size();
  // The limits combine and never exceed the body: for 100 bytes with dropAfter 40 and stallAfter
  // 60, 40 bytes are sent and the reply then stalls.
  if (reply.dropAfter) bodyLength = std::min(bodyLength, *reply.dropAfter);
  if (reply.stallAfter) bodyLength = std::min(bodyLength, *reply.stallAfter);
  if (!sendAll(fd, reply.body.data(), bodyLength)) return false;

  if (reply.stallAfter) {
    stall();
    return false;
  }
  // Returning false ends the worker's loop, which closes the connection; the client sees that as
  // the end of the body or as a cut.
  if (reply.dropAfter || reply.closeDelimited) return false;
  return true;
}

void FakeRemoteService::stall() {
  std::unique_lock lock(mutex_);
  ++stalls_;
  changed_.notify_all();
  // The release flag is never reset, so later stalls are counted but pass straight through.
  changed_.wait(lock, [&] { return stopping_ || stallsReleased_; });
}

}  // namespace lumaro::testing
