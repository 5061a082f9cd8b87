// An in-process stand-in for the remote game service on 127.0.0.1, with replies set per
// path that can misbehave on demand: any status, redirects, a body longer or shorter than
// announced, a connection dropped mid-body, or a stall until released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumaro::testing {

struct FakeRequest {
  std::string method;
  std::string path;  // raw request target, as sent
  std::string authorization;
};

struct FakeReply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Content-Length to announce; the body's size when unset.
  std::optional<size_t> contentLength;
  // No Content-Length: the body ends when the connection closes.
  bool closeDelimited = false;
  // Send only this many body bytes, then close the connection.
  std::optional<size_t> dropAfter;
  // Send this many body bytes, then hold the connection open until releaseStalls().
  std::optional<size_t> stallAfter;
  // Hold the connection open without answering at all until releaseStalls().
  bool stallBeforeHeaders = false;
};

class FakeRemoteService {
 public:
  FakeRemoteService();  // listens on a free port of 127.0.0.1; fails the test otherwise
  ~FakeRemoteService();
  FakeRemoteService(const FakeRemoteService&) = delete;
  FakeRemoteService& operator=(const FakeRemoteService&) = delete;

  std::string baseUrl() const;  // "http://127.0.0.1:<port>"
  uint16_t port() const { return port_; }

  // Sets the reply for an exact request target; unknown targets get 404.
  void route(const std::string& path, FakeReply reply);
  std::vector<FakeRequest> requests() const;
  size_t requestCount(const std::string& path) const;

  // Waits until `count` replies in all have reached their stall point.
  bool waitForStalls(size_t count, std::chrono::milliseconds timeout);
  void releaseStalls();

 private:
  void acceptLoop();
  void serve(int fd);
  bool reply(int fd, const FakeRequest& request);
  void stall();

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable changed_;
  bool stopping_ = false;
  bool stallsReleased_ = false;
  size_t stalls_ = 0;
  std::map<std::string, FakeReply> routes_;
  std::vector<FakeRequest> requests_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
};

}  // namespace lumaro::testing
